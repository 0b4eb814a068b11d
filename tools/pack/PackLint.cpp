// The lint: every line of the setup script judged exactly as the setup and its install
// engine will read it (the shared matching rule and integer conversion), and the payload
// that the script asks for.
#include "Pack.h"

#include "archive/ZipWriter.h"
#include "install/InstallPlan.h"
#include "install/SetupScript.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/HostNames.h"
#include "platform/sys/Machine.h"
#include "platform/sys/VersionInfo.h"
#include "platform/sys/WideString.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <sys/stat.h>

// Judges a setup script before it is packed, and gathers the findings and the payload's files in a
// TPackPlan. LintScript reads the script and hands its bytes to TScriptLint::Run, which goes
// through it line by line and notes named files, shortcut targets and the last value of some
// settings in members. The checks that compare lines follow: CheckSettings, then CheckPlacements,
// which turns the named files into plan entries, then CheckPayloadSize, which needs those entries
// and the WantsUninstaller flag. Faults in the script become findings with a line number, 0
// standing for no single line; an unreadable script throws instead.
int32_t TPackPlan::Errors() const {
  return static_cast<int32_t>(std::count_if(Findings.begin(), Findings.end(),
                                            [](const TLintFinding& f) { return f.Error; }));
}

// Relies on a finding being either an error or a warning, told apart by its Error flag alone: five
// findings with two errors give three warnings.
int32_t TPackPlan::Warnings() const {
  return static_cast<int32_t>(Findings.size()) - Errors();
}

namespace {

// Every key any reader of the script tests, in the setup's order, then the engine's.
const char* const kAllKeys[] = {
    ScriptKey::BitMap,        ScriptKey::WriteUninstall,     ScriptKey::AllowUser,
    ScriptKey::RestartFlag,   ScriptKey::AutoReboot,         ScriptKey::AutoOpen,
    ScriptKey::AppExecutable, ScriptKey::WindowTitle,        ScriptKey::AppName,
    ScriptKey::CompanyUrl,    ScriptKey::DestinationDir,     ScriptKey::LicenseFile,
    ScriptKey::Folder,        ScriptKey::ProgramFiles,       ScriptKey::WindowsFiles,
    ScriptKey::SystemFiles,   ScriptKey::AddTarget,          ScriptKey::AppVersion,
    ScriptKey::Publisher,     ScriptKey::CompanyName,        ScriptKey::AppIcon,
    ScriptKey::HelpUrl,       ScriptKey::PrivilegesRequired,
};

// Lines the building tool writes and no reader takes: known, so never reported as unknown.
const char* const kUnreadKeys[] = {"Level="};

// Keys whose values must convert to an integer unless they are empty. CheckLineKey tests them
// first and returns, so they reach none of its later branches.
const char* const kIntegerKeys[] = {ScriptKey::WriteUninstall, ScriptKey::AllowUser,
                                    ScriptKey::RestartFlag, ScriptKey::AutoReboot};

// The order matters: CheckPlacements and Run pick out the lines that install a file by comparing
// with plSystem, so the three install placements must stay first, with plSystem the last of them.
enum TPlacement : uint8_t { plProgram, plWindows, plSystem, plAutoOpen, plLicence, plPicture };

// The placement of a file line's kind.
TPlacement PlacementOf(TPlaceTarget target) {
  // Targets other than Destination and Windows fall to plSystem, so a new TPlaceTarget would count
  // as a System Files line until it gets a case of its own.
  switch (target) {
  case TPlaceTarget::Destination:
    return plProgram;
  case TPlaceTarget::Windows:
    return plWindows;
  default:
    return plSystem;
  }
}

const char* PlacementText(TPlacement p) {
  switch (p) {
  case plProgram:
    return "a Program Files line";
  case plWindows:
    return "a Windows Files line";
  case plSystem:
    return "a System Files line";
  case plAutoOpen:
    return "an AutoOpen line";
  case plLicence:
    return "the licence";
  default:
    return "the picture";
  }
}

// A file the script names, with where it goes.
struct TNamedFile {
  TPlacement Kind;
  int32_t Line;
  // Letter case is kept as written and folded only for comparing. The licence and the picture
  // carry their fixed PayloadName here, not the name in the script.
  std::string Name;     // staged name
  // CheckPlacements takes two entries for the same file when these strings are equal.
  std::string HostPath; // canonical where possible
  bool Converted = false;
  std::string Content; // the converted text, when Converted
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// stat follows symbolic links, so a link to a regular file passes, while a folder, a device or a
// dangling link does not.
bool IsFile(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives one spelling to a file reached by several paths, which lets CheckPlacements compare files
// by comparing strings. When realpath fails, the path comes back as given.
std::string Canonical(const std::string& host) {
  char buf[4096];
  return ::realpath(host.c_str(), buf) ? std::string(buf) : host;
}

// Bytes that code page 1252 leaves undefined.
bool UndefinedIn1252(uint8_t b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) into code
// points; false for text that is not UTF-8 at all.
bool DecodeUtf8(const std::string& s, std::vector<uint32_t>& out) {
  out.clear();
  // Each round takes one character and moves i past its lead byte and its n continuation bytes.
  // The bytes C3 A9 give n = 1 and c = 3, then 3 << 6 | 0x29 = 0xE9, and i moves by 2.
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    uint32_t c = 0, min = 0;
    size_t n = 0;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The high bits of the lead byte tell how many continuation bytes follow, and min is the
    // smallest code point that needs that length. A stray continuation byte, or a lead of F8 and
    // above, fits no pattern and ends the decoding.
    if ((b & 0xE0) == 0xC0) {
      n = 1, c = b & 0x1Fu, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, c = b & 0x0Fu, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, c = b & 0x07u, min = 0x10000;
    } else {
      return false;
    }
    // Refuses a sequence cut off by the end of the text before s[i + k] is read past it: with i =
    // 4 in a text of 5 bytes and n = 1, 4 + 1 >= 5.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3Fu);
    }
    // A value below min is an overlong form: C0 80 decodes to 0, which is less than 0x80. The
    // upper bound is needed too, since the four-byte pattern can carry values up to 0x1FFFFF.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out.push_back(c);
    i += n + 1;
  }
  return true;
}

// True when the text holds at least one multi-byte UTF-8 sequence and nothing that
// UTF-8 forbids: a script saved as UTF-8, whose letters the setup would show garbled.
bool LooksLikeUtf8(const std::string& s) {
  // DecodeUtf8 clears the vector first, so no characters of the previous line are left in it; only
  // its memory is reused.
  static thread_local std::vector<uint32_t> chars; // kept between the lines
  return DecodeUtf8(s, chars) &&
         std::any_of(chars.begin(), chars.end(), [](uint32_t c) { return c >= 0x80; });
}

// Goes by the first three bytes and not by the file's name. A file that cannot be opened or has
// fewer than three bytes counts as no JPEG.
bool IsJpeg(const std::string& host) {
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  unsigned char sig[3] = {0, 0, 0};
  const size_t n = std::fread(sig, 1, 3, f);
  std::fclose(f);
  return n == 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF;
}

// What the setup's run step can start. Windows starts a program by its content, whatever
// its name says (a PE image that is no library), and hands batch and DOS command files to
// its command interpreter by their names; the native platform starts ELF programs and "#!"
// scripts as well, and Windows programs through its loader.
bool StartsAsProgram(const std::string& host, const std::string& name) {
  // The name is folded to upper case to match the list, so 'run.Bat' counts. The length test is
  // strict: a name that is nothing but the extension does not match.
  const std::string upper = pack::FoldName(name);
  for (const char* ext : {".BAT", ".CMD", ".COM"}) {
    const size_t n = std::strlen(ext);
    if (upper.size() > n && upper.compare(upper.size() - n, n, ext) == 0) return true;
  }
  if (sys::IsWindowsProgram(host)) return true;
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  char magic[4] = {0, 0, 0, 0};
  // A '#!' script may be shorter than four bytes, so a short read still serves that test, while
  // the ELF test insists on all four.
  const size_t got = std::fread(magic, 1, 4, f);
  std::fclose(f);
  // The literal is in two pieces because a hex escape takes in every hex digit that follows it:
  // written as one, the 'E' of ELF would become part of the escape.
  return (got == 4 && std::memcmp(magic,
                                  "\x7F"
                                  "ELF",
                                  4) == 0) ||
         (got >= 2 && magic[0] == '#' && magic[1] == '!');
}

// The licence page shows its text in code page 1252.
enum class TLicenceText {
  Ansi,          // as it is: ASCII, or not UTF-8 and so taken for code page 1252 already
  Converted,     // UTF-8 whose every character code page 1252 has; ansi holds the result
  Unconvertible, // UTF-8 with a character code page 1252 lacks: badChar, on badLine
  Utf16,         // marked as UTF-16 by its byte-order mark
};

// The order of the tests matters: the UTF-16 mark first, then strict UTF-8, and what fails that is
// taken for code page 1252. ansi holds the whole text only after Converted, and badChar is set
// only for Unconvertible; after Ansi or Utf16 none of the outputs has been touched.
TLicenceText LicenceInAnsi(const std::string& bytes, std::string& ansi, uint32_t& badChar,
                           int32_t& badLine) {
  if (bytes.size() >= 2 &&
      ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return TLicenceText::Utf16;
  std::vector<uint32_t> chars;
  // Pure ASCII has the same bytes in both encodings and needs no conversion. An empty file ends
  // here too, since all_of holds when there are no elements.
  if (!DecodeUtf8(bytes, chars) ||
      std::all_of(chars.begin(), chars.end(), [](uint32_t c) { return c < 0x80; }))
    return TLicenceText::Ansi;
  ansi.clear();
  badLine = 1;
  for (size_t i = 0; i < chars.size(); ++i) {
    const uint32_t c = chars[i];
    if (i == 0 && c == 0xFEFF) continue; // the byte-order mark marks the encoding only
    // A negative result means that code page 1252 lacks the character. The conversion stops at the
    // first one, so badLine is the line that holds it.
    const int32_t a = sys::ExactAnsiChar(c);
    if (a < 0) {
      badChar = c;
      return TLicenceText::Unconvertible;
    }
    if (c == '\n' || (c == '\r' && (i + 1 == chars.size() || chars[i + 1] != '\n'))) ++badLine;
    ansi += static_cast<char>(a);
  }
  return TLicenceText::Converted;
}

// Why a name cannot be one folder's or one file's name on Windows: a separator or a drive's
// colon makes it a path, a name of dots and blanks only is the folder itself or its
// parent (as the uninstaller reads it too), and Windows refuses a few characters in names.
// Empty when the name is fine.
std::string BadNamePart(const std::string& name) {
  // The characters are tried in the order of this list, not of the name, so 'a?b:c' is reported
  // for its ':'.
  for (const char c : std::string("\\/:*?\"<>|"))
    if (name.find(c) != std::string::npos) return Format("'%c'", c);
  // An empty name passes; a caller that needs one must test for that itself, as Run does for the
  // application's name.
  if (!name.empty() && name.find_first_not_of(". ") == std::string::npos)
    return "nothing but dots and blanks";
  return std::string();
}

// Edit distance (insertions, deletions, replacements), the buffers kept between calls.
size_t EditDistance(const std::string& a, const std::string& b) {
  static thread_local std::vector<size_t> row;
  row.resize(b.size() + 1);
  // Turning an empty text into the first j characters of b takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  // One row of the distance table is enough, rewritten in place for each further character of a.
  // diagonal saves the old row[j - 1], which is overwritten by the time row[j] needs it for a
  // match or a replacement. For CAT and CUT the result, row[3], is 1.
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known keys nearest to what a line that holds none starts with: the line's text up
// to the key's own last character ("=" or "<"), compared without regard to case. Empty
// when none is near enough to be a misspelling of it.
std::vector<const char*> NearestKeys(const std::string& line) {
  const size_t start = line.find_first_not_of(" \t");
  const std::string text = start == std::string::npos ? std::string() : line.substr(start);
  std::vector<const char*> best;
  size_t bestDistance = SIZE_MAX;
  auto consider = [&](const char* key) {
    const std::string k = key;
    const size_t end = text.find(k.back());
    // A line without the key's last character has no part to compare with that key, so the key is
    // passed over.
    if (end == std::string::npos) return;
    const size_t d = EditDistance(UpperCase(text.substr(0, end + 1)), UpperCase(k));
    // Short keys allow two edits, longer ones a quarter of their length: 'DestinationDir=' has 15
    // characters, so up to 15 / 4 = 3 edits still count as a misspelling.
    if (d > std::max<size_t>(2, k.size() / 4)) return;
    // A nearer key drops the earlier candidates, and an equally near one joins them. Keys that
    // differ only in letter case tie: 'uninstal=1' is one edit from both 'uninstall=' and
    // 'Uninstall=', so both are offered.
    if (d < bestDistance) best.clear(), bestDistance = d;
    if (d == bestDistance) best.push_back(key);
  };
  for (const char* key : kAllKeys)
    consider(key);
  for (const char* key : kUnreadKeys)
    consider(key);
  return best;
}

// A folder's name as Windows compares it: its case folded, trailing dots and blanks dropped.
std::string FolderPartKey(std::string part) {
  // 'Windows. ' and 'WINDOWS' both become 'WINDOWS', so DestinationFault recognises the folder in
  // either spelling.
  while (!part.empty() && (part.back() == '.' || part.back() == ' '))
    part.pop_back();
  return UpperCase(part);
}

// What is wrong with the default destination "C:\" + value; empty when nothing is.
std::string DestinationFault(const std::string& value) {
  // Must come first: the tests below read value[0] without asking whether it exists.
  if (value.empty())
    return "'DestinationDir=' is empty: the default destination would be C:\\ itself";
  if (value.size() >= 2 && value[1] == ':')
    return Format("'DestinationDir=' with a drive letter: the setup puts C:\\ before the value, "
                  "so the default destination becomes C:\\%s",
                  value.c_str());
  if (value[0] == '\\' || value[0] == '/')
    return Format("'DestinationDir=%s' is absolute: the setup puts C:\\ before the value, which "
                  "must name a folder below it, such as Program Files\\App",
                  value.c_str());
  std::vector<std::string> parts;
  size_t from = 0;
  // i runs one past the last character so that the final part, which no separator closes, is cut
  // off as well. Empty parts from doubled separators are dropped together with '.'.
  for (size_t i = 0; i <= value.size(); ++i)
    if (i == value.size() || value[i] == '\\' || value[i] == '/') {
      const std::string part = value.substr(from, i - from);
      // Refused wherever it stands, even when the whole path would still lie below C:\, as in
      // 'App\..\Tool'.
      if (part == "..")
        return Format("'DestinationDir=%s' climbs with '..': the destination must lie below C:\\ "
                      "and name its own folder",
                      value.c_str());
      if (!part.empty() && part != ".") parts.push_back(FolderPartKey(part));
      from = i + 1;
    }
  // Only the system's folders themselves are faults, not what lies below them: 'Windows\System32'
  // is refused, while 'Windows\App' and 'Windows\System32\App' pass.
  const bool windows = !parts.empty() && (parts[0] == "WINDOWS" || parts[0] == "WINNT");
  const bool system = parts.size() == 2 && windows &&
                      (parts[1] == "SYSTEM" || parts[1] == "SYSTEM32" || parts[1] == "SYSWOW64");
  if (parts.empty())
    return Format("'DestinationDir=%s' names no folder: the default destination would be C:\\ "
                  "itself",
                  value.c_str());
  if ((windows && parts.size() == 1) || system)
    return Format("'DestinationDir=%s' names the %s folder: the application's files would go "
                  "among the system's, and its uninstall would try to remove that folder",
                  value.c_str(), system ? "system" : "Windows");
  return std::string();
}

// Holds what one pass over one script has gathered. The members are not reset, so each script
// needs a new object, and the plan, kept by reference, must outlive it.
class TScriptLint {
public:
  TScriptLint(TPackPlan& plan, const std::string& from) : FPlan(plan), FFrom(from) {}
  void Run(const std::string& bytes);

private:
  void Error(int32_t line, std::string text) {
    FPlan.Findings.push_back({line, true, std::move(text)});
  }
  void Warning(int32_t line, std::string text) {
    FPlan.Findings.push_back({line, false, std::move(text)});
  }
  void CheckText(int32_t line, const std::string& text);
  // False when blanks stand before the key: reported, and its value is not worth judging.
  bool CheckKeyPosition(int32_t line, const std::string& text, const char* key);
  void CheckLineKey(int32_t line, const std::string& text, const char* key);
  // Resolves a named file; reports a missing one. Empty when missing.
  std::string NamedFile(int32_t line, const char* key, const std::string& value, const char* what);
  void Place(TPlacement kind, int32_t line, const std::string& name, const std::string& host);
  void CheckUnknownLine(int32_t line, const std::string& text);
  // The destination and the shell folder the setup ends up with.
  void CheckSettings();
  // The licence as the licence page will show it: converted from UTF-8 when it can be.
  void CheckLicence(TNamedFile& licence);
  void CheckPlacements(const std::string& autoOpenName);
  void CheckPayloadSize();

  TPackPlan& FPlan;
  std::string FFrom;
  // In script order; CheckPlacements appends the licence and the picture at the end.
  std::vector<TNamedFile> FNamed;
  // 0 when no licence is in force: there was no such line, or the last one had an empty value.
  int32_t FLicenceLine = 0;
  // Also empty when NamedFile refused the file and reported it; CheckPlacements then leaves the
  // licence out.
  std::string FLicenceHost;
  std::string FLicenceValue;
  int32_t FPictureLine = 0;
  std::string FPictureHost;
  std::vector<std::pair<int32_t, std::string>> FTargets; // AddTarget< lines
  std::vector<std::pair<int32_t, std::string>> FExecutables;
  std::vector<std::pair<int32_t, std::string>> FIcons; // Application Icon= lines
  // Stays at the first 'Uninstall=' line, where Run puts its warning when no 'uninstall=' line
  // exists; 0 when there is none.
  int32_t FFirstRestartFlagLine = 0;
  bool FHasWriteUninstall = false;
  int32_t FDestinationLine = 0; // the last "DestinationDir=" line: the one the setup keeps
  std::string FDestinationValue;
  int32_t FFolderLine = 0; // the last "Folder=" line
  std::string FFolderValue;
};

void TScriptLint::CheckText(int32_t line, const std::string& text) {
  // One finding per line is enough: the first undefined byte ends the check, and the UTF-8 test
  // below is then skipped.
  for (const char c : text)
    if (UndefinedIn1252(static_cast<uint8_t>(c))) {
      Error(line, Format("byte 0x%02X is not a character of code page 1252, in which the setup "
                         "reads its script",
                         static_cast<uint8_t>(c)));
      return;
    }
  if (LooksLikeUtf8(text))
    Error(line, "the text is UTF-8; the setup reads its script in code page 1252, so its "
                "non-ASCII letters would come out garbled");
}

bool TScriptLint::CheckKeyPosition(int32_t line, const std::string& text, const char* key) {
  // Positions count from 1, and 0 means the key was not found, so pos - 1 characters stand before
  // the key.
  const int32_t pos = ScriptKeyPos(text, key);
  if (pos <= 1) return true;
  const std::string before = text.substr(0, static_cast<size_t>(pos - 1));
  const std::string value = ScriptValue(text, key);
  if (std::all_of(before.begin(), before.end(), IsBlank)) {
    Error(line, Format("blanks before '%s': the setup removes %u characters from the start of "
                       "the line, so the value becomes '%s'",
                       key, static_cast<unsigned>(std::string(key).size()), value.c_str()));
    return false;
  }
  // A key further to the left means that this one lies inside the other's value: in 'Application
  // Name=My Folder=x' the 'Folder=' is reported as part of the name. Without such a key the
  // plainer warning below is given.
  for (const char* other : kAllKeys) {
    // Comparing pointers is enough because Run passes the entries of kAllKeys themselves.
    if (other == key) continue;
    const int32_t p = ScriptKeyPos(text, other);
    if (p != 0 && p < pos) {
      Warning(line, Format("the value of '%s' contains the key '%s': the setup also reads this "
                           "line as a '%s' line, with the value '%s'",
                           other, key, key, value.c_str()));
      return true;
    }
  }
  Warning(line, Format("'%s' does not start the line: the setup still reads it, with the "
                       "value '%s'",
                       key, value.c_str()));
  return true;
}

// An empty result means that a finding has been made, for a missing file or one that is too large,
// and that the caller must not place the file.
std::string TScriptLint::NamedFile(int32_t line, const char* key, const std::string& value,
                                   const char* what) {
  const std::string host = pack::ResolveScriptPath(value, FFrom);
  if (!IsFile(host)) {
    Error(line, Format("%s '%s' of '%s' does not exist (looked for %s)", what, value.c_str(), key,
                       host.c_str()));
    return std::string();
  }
  struct stat st;
  // Tested here for each file so that the finding lands on the line that names it;
  // CheckPayloadSize adds the sizes up later.
  if (::stat(host.c_str(), &st) == 0 && st.st_size > pack::MaxPayloadBytes()) {
    Error(line, Format("%s '%s' has %lld bytes, more than an entry of the payload can hold "
                       "(%lld, the most the setup's Zip64 reader takes)",
                       what, value.c_str(), static_cast<long long>(st.st_size),
                       static_cast<long long>(pack::MaxPayloadBytes())));
    return std::string();
  }
  return Canonical(host);
}

void TScriptLint::Place(TPlacement kind, int32_t line, const std::string& name,
                        const std::string& host) {
  // FileNamePart cuts only at '\' and ':', so 'bin/app.exe' is still whole here and is refused. So
  // is '/opt/app.exe', although ResolveScriptPath can find it.
  if (name.find('/') != std::string::npos) {
    Error(line, Format("the setup takes the file name after the last '\\' or ':', here '%s', and "
                       "would look for it in its staging folder; write the path with '\\'",
                       name.c_str()));
    return;
  }
  FNamed.push_back({kind, line, name, host, false, std::string()});
}

// Run calls this once for each key found in a line, so one line may be judged several times. What
// depends on other lines is only stored here and judged after the last line.
void TScriptLint::CheckLineKey(int32_t line, const std::string& text, const char* key) {
  if (!CheckKeyPosition(line, text, key)) return;
  const std::string value = ScriptValue(text, key);
  const std::string k = key;
  for (const char* ik : kIntegerKeys)
    if (k == ik) {
      int32_t v = 0;
      // An empty value is accepted without a conversion.
      if (!value.empty() && !TryStrToInt(value, v))
        Error(line, Format("'%s' is not a valid integer value: the setup stops reading its script "
                           "at this line",
                           value.c_str()));
      // This mark and the next are set even when the value is bad, since Run only asks whether
      // such lines exist.
      if (k == ScriptKey::RestartFlag && FFirstRestartFlagLine == 0) FFirstRestartFlagLine = line;
      if (k == ScriptKey::WriteUninstall) FHasWriteUninstall = true;
      return;
    }
  if (const TFileLineKind* fileKind = FileLineKindOf(k)) {
    if (value.empty()) {
      Warning(line, Format("'%s' names no file", key));
      return;
    }
    const std::string host = NamedFile(line, key, value, "file");
    if (host.empty()) return;
    Place(PlacementOf(fileKind->Target), line, pack::FileNamePart(value), host);
  } else if (k == ScriptKey::AutoOpen) {
    if (value.empty()) {
      Error(line, "'AutoOpen=' names no program: the install would try to run the staging folder "
                  "and end there");
      return;
    }
    const std::string host = NamedFile(line, key, value, "program");
    if (host.empty()) return;
    const std::string name = pack::FileNamePart(value);
    // A program that cannot start is reported but still placed, so CheckPlacements goes on to
    // check its name and its runs.
    if (!StartsAsProgram(host, name))
      Error(line, Format("'AutoOpen=' names '%s', which the setup cannot start: it is neither a "
                         "program (a Windows program that is no library, an ELF program, a "
                         "'#!' script) nor a .bat, .cmd or .com file, and its run fails",
                         name.c_str()));
    Place(plAutoOpen, line, name, host);
  } else if (k == ScriptKey::LicenseFile) {
    // The last line decides, an empty value included.
    FLicenceLine = line;
    // Cleared before the lookup so that a later empty or failing line also puts an earlier licence
    // out of force.
    FLicenceHost.clear();
    FLicenceValue = value;
    if (!value.empty()) FLicenceHost = NamedFile(line, key, value, "licence");
    if (value.empty()) FLicenceLine = 0;
  } else if (k == ScriptKey::BitMap) {
    if (value.empty()) return; // leaves the picture as it was
    // Unlike an empty value, a picture that is missing or no JPEG replaces an earlier good one,
    // and the payload then gets no picture.
    FPictureLine = line;
    FPictureHost = NamedFile(line, key, value, "picture");
    if (!FPictureHost.empty() && !IsJpeg(FPictureHost)) {
      Error(line, Format("picture '%s' is not a JPEG file; the welcome page shows only JPEG",
                         value.c_str()));
      FPictureHost.clear();
    }
  } else if (k == ScriptKey::AddTarget) {
    std::string target, link;
    if (!SplitAddTarget(value, target, link)) {
      Error(line, "'AddTarget<' without a comma between the target and the shortcut's name: the "
                  "install makes no shortcut for it");
    } else {
      // Kept even when the shortcut's name turns out bad, so that CheckPlacements still looks for
      // the target.
      FTargets.emplace_back(line, target);
      const std::string bad = BadNamePart(link);
      if (!bad.empty())
        Error(line, Format("the shortcut's name '%s' holds %s: it becomes the file name '%s.lnk' "
                           "in the application's shortcut folder, so it must be a plain name",
                           link.c_str(), bad.c_str(), link.c_str()));
    }
  } else if (k == ScriptKey::AppName) {
    const std::string bad = BadNamePart(value);
    if (!bad.empty())
      Error(line, Format("'Application Name=%s' holds %s: the name becomes the folder of the "
                         "shortcuts and the uninstall entry's registry key, so it must be a "
                         "plain name",
                         value.c_str(), bad.c_str()));
  } else if (k == ScriptKey::AppExecutable) {
    if (!value.empty()) FExecutables.emplace_back(line, pack::FileNamePart(value));
  } else if (k == ScriptKey::AppIcon) {
    if (!value.empty()) FIcons.emplace_back(line, pack::FileNamePart(value));
  } else if (k == ScriptKey::PrivilegesRequired) {
    // Letter case does not matter, but an empty value matches neither word and is reported as
    // well.
    if (!SameText(value, "lowest") && !SameText(value, "admin"))
      Warning(line, Format("'PrivilegesRequired=%s' means nothing to the setup: 'lowest' installs "
                           "for the current user, 'admin' (or no line) for the whole machine",
                           value.c_str()));
  }
}

// Decides which bytes the plan carries: after Converted the text goes along in Content; otherwise
// Converted stays false and the entry names the file by its path alone.
void TScriptLint::CheckLicence(TNamedFile& licence) {
  std::string bytes, ansi;
  if (!pack::ReadWholeFile(licence.HostPath, bytes)) {
    Error(licence.Line, Format("cannot read the licence '%s'", FLicenceValue.c_str()));
    return;
  }
  uint32_t badChar = 0;
  int32_t badLine = 0;
  switch (LicenceInAnsi(bytes, ansi, badChar, badLine)) {
  case TLicenceText::Ansi:
    return;
  case TLicenceText::Utf16:
    Error(licence.Line, Format("the licence '%s' is UTF-16; the licence page reads its text in "
                               "code page 1252: save it in that code page (or as UTF-8, which is "
                               "converted)",
                               FLicenceValue.c_str()));
    return;
  case TLicenceText::Unconvertible:
    Error(licence.Line, Format("the licence '%s' is UTF-8 with U+%04X (on its line %d), which "
                               "code page 1252 lacks; the licence page reads its text in that "
                               "code page and would show it garbled",
                               FLicenceValue.c_str(), badChar, badLine));
    return;
  case TLicenceText::Converted:
    Warning(licence.Line, Format("the licence '%s' is UTF-8: it is packed converted to code page "
                                 "1252, in which the licence page reads it",
                                 FLicenceValue.c_str()));
    licence.Converted = true;
    licence.Content = std::move(ansi);
    return;
  }
}

// Runs after the last line, because its checks compare files from different lines. The licence and
// the picture must join FNamed before the maps are filled: the maps hold pointers into it, which a
// later push_back could leave dangling.
void TScriptLint::CheckPlacements(const std::string& autoOpenName) {
  if (FLicenceLine != 0 && !FLicenceHost.empty()) {
    TNamedFile licence{plLicence,    FLicenceLine, PayloadName::Licence,
                       FLicenceHost, false,        std::string()};
    // The licence joins FNamed even when its text was found at fault, so its payload name is still
    // checked against the others.
    CheckLicence(licence);
    FNamed.push_back(std::move(licence));
  }
  if (FPictureLine != 0 && !FPictureHost.empty())
    FNamed.push_back(
        {plPicture, FPictureLine, PayloadName::Picture, FPictureHost, false, std::string()});

  // One staged file per name: names equal without regard to case land on one file.
  std::map<std::string, const TNamedFile*> byName;
  for (const TNamedFile& f : FNamed) {
    const std::string folded = pack::FoldName(f.Name);
    // Refused before byName is touched, so such a file gets no entry in the plan.
    if (folded == pack::FoldName(PayloadName::Script) ||
        folded == pack::FoldName(PayloadName::StagingList)) {
      Error(f.Line,
            Format("'%s' is the name of the setup's own %s in the payload", f.Name.c_str(),
                   folded == pack::FoldName(PayloadName::Script) ? "script" : "staging list"));
      continue;
    }
    // emplace leaves an existing entry alone, so it stays with the first file of that name. A
    // further line with the same HostPath needs no second payload entry, while 'a\Readme.txt' and
    // 'b\README.TXT' are two files for one name and an error.
    auto [it, fresh] = byName.emplace(folded, &f);
    if (fresh) {
      TPayloadFile file;
      file.Name = f.Name;
      file.HostPath = f.HostPath;
      file.Line = f.Line;
      file.Converted = f.Converted;
      file.Content = f.Content;
      file.What = f.Kind == plLicence ? Format("the licence of line %d", f.Line)
                  : f.Kind == plPicture
                      ? Format("the picture of line %d", f.Line)
                      : Format("the file '%s' of line %d", f.Name.c_str(), f.Line);
      FPlan.Files.push_back(std::move(file));
      continue;
    }
    const TNamedFile& first = *it->second;
    if (first.HostPath != f.HostPath)
      Error(f.Line, Format("'%s' here and '%s' on line %d are different files with one name: "
                           "they would land on one file in the staging folder",
                           f.Name.c_str(), first.Name.c_str(), first.Line));
  }

  // Same file, several kinds of line.
  std::map<std::string, const TNamedFile*> placedBy;
  for (const TNamedFile& f : FNamed) {
    if (f.Kind > plSystem) continue;
    // The name is part of the key because links with different names can resolve to one HostPath,
    // and those are separate placements.
    auto [it, fresh] = placedBy.emplace(f.HostPath + '\n' + pack::FoldName(f.Name), &f);
    if (!fresh && it->second->Kind != f.Kind)
      Warning(f.Line,
              Format("'%s' is placed by %s here and by %s on line %d", f.Name.c_str(),
                     PlacementText(f.Kind), PlacementText(it->second->Kind), it->second->Line));
    else if (!fresh)
      Warning(f.Line, Format("'%s' is placed twice, by %s here and on line %d: one of the lines "
                             "is enough",
                             f.Name.c_str(), PlacementText(f.Kind), it->second->Line));
  }

  // Each run deletes the program it ran from the staging folder.
  std::map<std::string, const TNamedFile*> runs;
  for (const TNamedFile& f : FNamed) {
    if (f.Kind != plAutoOpen) continue;
    auto [it, fresh] = runs.emplace(pack::FoldName(f.Name), &f);
    if (!fresh)
      Error(f.Line, Format("'AutoOpen=' runs '%s' a second time: the run of line %d deletes its "
                           "staged copy, so this run fails",
                           f.Name.c_str(), it->second->Line));
  }

  // Returns the first named file of that kind and name, or null when there is none.
  auto placedAs = [&](TPlacement kind, const std::string& name, bool exactCase) {
    for (const TNamedFile& f : FNamed)
      if (f.Kind == kind &&
          (exactCase ? f.Name == name : pack::FoldName(f.Name) == pack::FoldName(name)))
        return &f;
    // The cast gives both return statements the same pointer type; with a bare nullptr the
    // lambda's return type could not be deduced.
    return static_cast<const TNamedFile*>(nullptr);
  };
  for (const TNamedFile& f : FNamed) {
    if (f.Kind == plAutoOpen) {
      for (const TPlacement gone : {plWindows, plSystem})
        if (const TNamedFile* g = placedAs(gone, f.Name, false))
          Error(f.Line, Format("'AutoOpen=' runs '%s' from the staging folder, but %s (line %d) "
                               "has moved it away by then: the install would end there",
                               f.Name.c_str(), PlacementText(gone), g->Line));
      const TNamedFile* p = placedAs(plProgram, f.Name, false);
      // With 'a.exe' run first and 'b.exe' last, both placed by Program Files lines, only 'a.exe'
      // is an error. A program that no Program Files line places gets neither this finding nor the
      // one about letter case.
      if (p && pack::FoldName(f.Name) != pack::FoldName(autoOpenName))
        Error(f.Line, Format("'AutoOpen=' runs '%s', which the Program Files line %d places: the "
                             "setup keeps a staged copy to run only for the last 'AutoOpen=' "
                             "program ('%s'), so this one is gone by the time it runs",
                             f.Name.c_str(), p->Line, autoOpenName.c_str()));
      else if (p && p->Name != f.Name)
        Warning(f.Line, Format("'AutoOpen=' names '%s', the Program Files line %d '%s': the "
                               "letter case differs, so the setup does not keep its staged copy "
                               "to run",
                               f.Name.c_str(), p->Line, p->Name.c_str()));
    }
    // Stays false for AutoOpen programs, the licence and the picture, because PlacementOf gives
    // none of those kinds.
    bool versionRule = false;
    for (const TFileLineKind& kind : FileLineKinds)
      if (f.Kind == PlacementOf(kind.Target)) versionRule = VersionRuleApplies(kind.Target, f.Name);
    uint32_t handle = 0;
    if (versionRule && sys::GetFileVersionInfoSizeA(sys::WindowsPath(f.HostPath), &handle) == 0)
      Warning(f.Line, Format("'%s' has no version resource: the setup can never tell that an "
                             "installed copy is newer and always replaces it",
                             f.Name.c_str()));
    // Only the yes or no of the conversion counts here; the converted name is dropped.
    std::string oem;
    if (!pack::AnsiToOem(f.Name, oem))
      Warning(f.Line, Format("code page 437, in which the payload stores names, cannot hold the "
                             "name '%s'",
                             f.Name.c_str()));
  }
  // Targets, executables and icons are looked for among the Program Files lines alone, without
  // regard to letter case; a file placed by a Windows or System Files line does not count.
  for (const auto& [line, target] : FTargets)
    if (!placedAs(plProgram, target, false))
      Warning(line, Format("shortcut target '%s' is not placed by any Program Files line",
                           target.c_str()));
  for (const auto& [line, exe] : FExecutables)
    if (!placedAs(plProgram, exe, false))
      Warning(line, Format("'Application Executable=' names '%s', which no Program Files line "
                           "places: the finish page would start a missing program",
                           exe.c_str()));
  for (const auto& [line, icon] : FIcons)
    if (!placedAs(plProgram, icon, false))
      Warning(line, Format("'Application Icon=' names '%s', which no Program Files line places: "
                           "the uninstall entry would show no icon",
                           icon.c_str()));
}

void TScriptLint::CheckUnknownLine(int32_t line, const std::string& text) {
  // A blank line is no mistake and gets no finding.
  if (text.find_first_not_of(" \t") == std::string::npos) return;
  const std::vector<const char*> nearest = NearestKeys(text);
  std::string guess;
  for (size_t i = 0; i < nearest.size(); ++i)
    guess += Format("%s'%s'", i == 0 ? "; did you mean " : " or ", nearest[i]);
  Warning(line, "the setup reads no key in this line and ignores it" + guess +
                    (guess.empty() ? "" : "?"));
}

void TScriptLint::CheckSettings() {
  if (FDestinationLine == 0)
    Error(0, "no 'DestinationDir=': the default destination would be C:\\ itself; name a folder "
             "below it, such as 'DestinationDir=Program Files\\App'");
  else if (const std::string fault = DestinationFault(FDestinationValue); !fault.empty())
    Error(FDestinationLine, fault);

  // An empty folder is not judged here: Run reports it when there are shortcut lines that need
  // one.
  if (FFolderLine == 0 || FFolderValue.empty()) return;
  const std::vector<std::string>& known = pack::ShellFolderNames();
  if (std::none_of(known.begin(), known.end(),
                   [&](const std::string& k) { return SameText(k, FFolderValue); })) {
    std::string names;
    for (const std::string& k : known)
      names += (names.empty() ? "" : ", ") + k;
    // The same text serves two grades: a warning while no shortcut line uses the folder, an error
    // as soon as one does.
    const std::string text = Format("'%s' is not a shell folder the setup knows (%s)",
                                    FFolderValue.c_str(), names.c_str());
    if (FTargets.empty())
      Warning(FFolderLine, text + "; no shortcut line uses it yet");
    else
      Error(FFolderLine, text + ": the install would end with a registry error at the first "
                                "shortcut");
  } else if (!FTargets.empty() && SameText(FFolderValue, StartupFolderKind) &&
             !IsStartupFolder(FFolderValue)) {
    // Reached by a spelling such as 'STARTUP', which equals the folder's name without regard to
    // case but fails IsStartupFolder.
    Warning(FFolderLine, Format("'%s' finds the Startup folder, but the setup tells it apart from "
                                "the others only when written 'Startup': the shortcuts would go "
                                "into a subfolder of it named after the application",
                                FFolderValue.c_str()));
  }
}

// Needs FPlan.Files from CheckPlacements and WantsUninstaller from Run, so it must come after
// both.
void TScriptLint::CheckPayloadSize() {
  // The script and the staging list always go in, and the uninstaller when it is wanted.
  const size_t own = 2 + (FPlan.WantsUninstaller ? 1 : 0);
  // The files' sizes together, from their status: the payload's bytes have a limit too.
  int64_t total = 0;
  for (const TPayloadFile& f : FPlan.Files) {
    struct stat st;
    if (!f.Converted && ::stat(f.HostPath.c_str(), &st) == 0) total += st.st_size;
    // The file that takes the sum over the limit gets the finding. The loop ends there, since
    // every later file would be over it too.
    if (total > pack::MaxPayloadBytes()) {
      Error(f.Line,
            Format("the files up to this line's come to %lld bytes, more than the "
                   "payload can hold (%lld)",
                   static_cast<long long>(total), static_cast<long long>(pack::MaxPayloadBytes())));
      break;
    }
  }
  const size_t max = pack::MaxPayloadEntries();
  if (FPlan.Files.size() + own <= max) return;
  // The first file that no longer fits. With a limit of 10 and 3 entries of the setup's own, this
  // is Files[7], the eighth file, which would be entry 8 + 3 = 11. The test above makes sure that
  // it exists.
  const TPayloadFile& over = FPlan.Files[max - own];
  Error(over.Line,
        Format("the payload holds at most %zu entries, and this line's file would be entry %zu "
               "(%zu of them the setup's own: the script, the staging list%s); the script names "
               "%zu files in all",
               max, max + 1, own, FPlan.WantsUninstaller ? ", the uninstaller" : "",
               FPlan.Files.size()));
}

void TScriptLint::Run(const std::string& bytes) {
  FPlan.ScriptBytes = bytes;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    Error(1, "UTF-8 byte-order mark: the setup reads its script in code page 1252 and takes the "
             "mark for part of the first line");
  const size_t zero = bytes.find('\0');
  if (zero != std::string::npos) {
    // Counted with the setup's own line rule, so scripts with bare CR ends agree.
    TStringList before;
    before.SetText(bytes.substr(0, zero));
    const bool atLineStart = zero == 0 || bytes[zero - 1] == '\n' || bytes[zero - 1] == '\r';
    // A zero byte right after a line end, or at the very start, stands on a line that the text
    // before it does not count, hence the added one.
    Error(before.Count() + (atLineStart ? 1 : 0), "a zero byte: the setup reads nothing after it");
  }
  const size_t firstEnd = bytes.find_first_of("\r\n");
  // The first line end found stands for the whole script: CR LF when both are there, otherwise the
  // single character. A script without one leaves LineEnd as it was.
  if (firstEnd != std::string::npos)
    FPlan.LineEnd = bytes.compare(firstEnd, 2, "\r\n") == 0 ? "\r\n" : bytes.substr(firstEnd, 1);

  TSetupSettings settings;
  settings.ScriptLines.SetText(bytes);
  const auto& lines = settings.ScriptLines.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto line = static_cast<int32_t>(i + 1);
    std::string text = lines[i];
    // The mark has its own finding already; left in, it would make CheckText report the line as
    // UTF-8 a second time. The key checks below still get the line with the mark, as the setup
    // reads it.
    if (i == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    CheckText(line, text);
    bool keyed = false;
    // No break after a match: the setup can read one line under several keys, and each reading
    // gets its own check.
    for (const char* key : kAllKeys)
      if (IsLineOf(lines[i], key)) {
        keyed = true;
        CheckLineKey(line, lines[i], key);
      }
    for (const char* key : kUnreadKeys)
      keyed = keyed || IsLineOf(lines[i], key);
    if (!keyed) CheckUnknownLine(line, text);
    // The values the setup ends up with, blanks before the key and all.
    if (IsLineOf(lines[i], ScriptKey::DestinationDir)) {
      // Later lines overwrite earlier ones. This is not left to CheckLineKey, which gives up on a
      // line with blanks before its key although the setup still takes a value from it.
      FDestinationLine = line;
      FDestinationValue = ScriptValue(lines[i], ScriptKey::DestinationDir);
    }
    if (IsLineOf(lines[i], ScriptKey::Folder)) {
      FFolderLine = line;
      FFolderValue = ScriptValue(lines[i], ScriptKey::Folder);
    }
  }
  if (FFirstRestartFlagLine != 0 && !FHasWriteUninstall)
    Warning(FFirstRestartFlagLine,
            "'Uninstall=' (capital U) asks for a restart after the install; the uninstall entry "
            "needs 'uninstall=' in lower case, and there is none");

  // The settings as the setup ends up with them (its reading stops at a bad integer).
  try {
    // Settings applied before an exception stay in place for the checks below. The exception needs
    // no finding here, as CheckLineKey reports bad integers.
    ApplyScriptLines(settings);
  } catch (const Exception&) {
  }
  if (settings.WriteUninstall == 1 && settings.AppName.empty()) {
    int32_t at = 0;
    // Looks for the first 'uninstall=' line to report on; at stays 0 when none is found.
    for (size_t i = 0; i < lines.size() && at == 0; ++i)
      if (IsLineOf(lines[i], ScriptKey::WriteUninstall)) at = static_cast<int32_t>(i + 1);
    Error(at, "'uninstall=1' with no 'Application Name=': the uninstall entry needs the "
              "application's name");
  }
  // Reported on the first shortcut line, the first to be affected.
  if (!FTargets.empty() && settings.ShortcutFolder.empty())
    Error(FTargets.front().first,
          "shortcut lines need a 'Folder=' naming a shell folder: without one the install ends "
          "with a registry error");
  CheckSettings();

  CheckPlacements(settings.AutoOpenName);
  bool placesUninstaller = false;
  for (const TNamedFile& f : FNamed)
    if (f.Kind <= plSystem && pack::FoldName(f.Name) == pack::FoldName(PayloadName::Uninstaller))
      placesUninstaller = true;
  // A script that places a file under the uninstaller's name itself gets no second one. The flag
  // must be set before CheckPayloadSize, which counts the uninstaller as an entry.
  FPlan.WantsUninstaller = settings.WriteUninstall == 1 && !placesUninstaller;
  CheckPayloadSize();

  // The checks over the whole script add findings for lines passed long before, so the list has to
  // be sorted. The stable sort keeps findings of one line in the order they were made.
  std::stable_sort(FPlan.Findings.begin(), FPlan.Findings.end(),
                   [](const TLintFinding& a, const TLintFinding& b) { return a.Line < b.Line; });
}

} // namespace

namespace pack {

const std::vector<std::string>& ShellFolderNames() {
  // The names a machine's "Shell Folders" key is seeded with (the platform's registry
  // file); the lint's test compares the two.
  static const std::vector<std::string> names = {
      "AppData", "Cache",         "Cookies",    "Desktop",  "Favorites", "Fonts",
      "History", "Local AppData", "NetHood",    "Personal", "PrintHood", "Programs",
      "Recent",  "SendTo",        "Start Menu", "Startup",  "Templates",
  };
  return names;
}

// The limit includes the setup's own entries, which CheckPayloadSize takes into account.
size_t MaxPayloadEntries() {
  return TZipWriter::MaxEntries;
}

// Bounds both a single file, in NamedFile, and the sum of all files, in CheckPayloadSize. The room
// left is 1 << 30 bytes, 1 GiB.
int64_t MaxPayloadBytes() {
  // Room is left for the records around the data.
  return TZipWriter::MaxOffset - (int64_t{1} << 30);
}

} // namespace pack

TPackPlan LintScript(const std::string& scriptHostPath, const std::string& fromDir) {
  TPackPlan plan;
  std::string bytes;
  // Without the script there is no line to report on, so this is an exception and not a finding.
  if (!pack::ReadWholeFile(scriptHostPath, bytes))
    throw Exception(Format("cannot read the script %s", scriptHostPath.c_str()));
  // The temporary lives until the end of this statement and writes into plan through its
  // reference, so the plan is complete when it is returned.
  TScriptLint(plan, fromDir).Run(bytes);
  return plan;
}
