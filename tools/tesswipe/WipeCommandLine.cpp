/*
 * Splits the raw command line into words and sorts them into the options. RawWords does the
 * splitting, SwitchOf brings a word to one spelling for comparison, and ParseWipeCommandLine takes
 * it as a switch, the destination or the application name. Problems are not thrown but left as
 * text in Error, where a later word's problem replaces an earlier one. ArgumentsOf works apart
 * from this: it cuts off the program name and keeps the remaining text as it is, quotes included,
 * so that a second start can parse it the same way.
 */
#include "WipeCommandLine.h"

#include "install/InstallRecord.h"
#include "install/InstallScope.h"
#include "platform/sys/SysUtils.h"

#include <vector>

const char* const WipeUsage =
    "Usage: tesswipe [/SILENT | /VERYSILENT] [/CURRENTUSER] [/LOG=file] \"DESTINATION\" "
    "[\"APPNAME\"]\n"
    "Removes what the install of APPNAME recorded; without APPNAME (an entry of an earlier\n"
    "setup), what the setup script copy in DESTINATION names. /CURRENTUSER: the install\n"
    "was for the current user only.\n"
    "Exit status: 0 removed, 1 nothing known to remove, 2 cancelled, 3 some items left.";

namespace {

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// Splits the line into words: blanks outside double quotes separate words, the quotes
// themselves are dropped, nothing else is special.
std::vector<std::string> RawWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    while (i < n && Blank(line[i]))
      ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    // A quote may open or close in the middle of a word, and one that is never closed takes in the
    // rest of the line.
    for (; i < n && (quoted || !Blank(line[i])); ++i) {
      if (line[i] == '"')
        quoted = !quoted;
      else
        word += line[i];
    }
    // An empty pair of quotes still makes an empty word, which keeps its place among the
    // arguments.
    words.push_back(word);
  }
  return words;
}

// The switch a word spells, "/" form and upper case; words that are no switch unchanged.
std::string SwitchOf(const std::string& word) {
  const std::string upper = UpperCase(word);
  if (upper == "--SILENT" || upper == "--VERYSILENT" || upper == "--CURRENTUSER" ||
      upper.rfind("--LOG=", 0) == 0) {
    std::string slashed(1, '/');
    // "--log=a.txt" becomes "/LOG=A.TXT", which is fit for comparing only.
    slashed.append(upper, 2, std::string::npos);
    return slashed;
  }
  return upper;
}

} // namespace

std::string ArgumentsOf(const std::string& commandLine) {
  size_t at = 0;
  while (at < commandLine.size() && (commandLine[at] == ' ' || commandLine[at] == '\t'))
    ++at;
  if (at < commandLine.size() && commandLine[at] == '"') {
    const size_t close = commandLine.find('"', at + 1);
    at = close == std::string::npos ? commandLine.size() : close + 1;
  }
  // Text joined to the closing quote still belongs to the first word.
  while (at < commandLine.size() && commandLine[at] != ' ' && commandLine[at] != '\t')
    ++at;
  while (at < commandLine.size() && (commandLine[at] == ' ' || commandLine[at] == '\t'))
    ++at;
  return commandLine.substr(at);
}

TWipeOptions ParseWipeCommandLine(const std::string& commandLine) {
  TWipeOptions options;
  std::vector<std::string> words = RawWords(commandLine);
  if (!words.empty()) words.erase(words.begin()); // the program
  bool haveDestination = false, haveAppName = false;
  for (const std::string& word : words) {
    const std::string upper = SwitchOf(word);
    if (upper == "/SILENT") {
      options.Silent = true;
    } else if (upper == "/VERYSILENT") {
      options.VerySilent = true;
    } else if (upper == CurrentUserSwitch) {
      options.Scope = TInstallScope::CurrentUser;
    } else if (upper.rfind("/LOG=", 0) == 0) {
      // Cut from the word as typed, to keep the file name's case; "--log=" is six characters long,
      // "/LOG=" five.
      options.LogFile = word.substr(word[0] == '-' ? 6 : 5);
      if (options.LogFile.empty()) options.Error = "/LOG= names no file.";
    } else if (!word.empty() && (word[0] == '/' || word.rfind("--", 0) == 0)) {
      // Tested before the plain arguments, so a destination with a leading slash ends here.
      options.Error = "Unknown switch " + word + ".";
    } else if (haveAppName) {
      options.Error = "Too many arguments: \"" + options.Destination + "\", \"" + options.AppName +
                      "\" and \"" + word + "\" (quote a folder whose name holds blanks).";
    } else if (haveDestination) {
      options.AppName = word;
      haveAppName = true;
      if (!IsPlainName(word))
        options.Error = "\"" + word +
                        "\" is no application name (quote a folder whose name holds blanks; a "
                        "name holds none of \\ / : * ? \" < > |).";
    } else {
      options.Destination = word;
      haveDestination = true;
    }
  }
  // An error found above says more and is kept; a destination given as empty quotes is caught here
  // too.
  if (options.Error.empty() && options.Destination.empty())
    options.Error = "No destination folder given.";
  return options;
}
