/*
 * Turns the script's text lines into the settings record. ApplyScriptLines takes the lines in
 * order and tests each against the keys, cutting values out with ScriptValue, converting numbers
 * with StrToInt and reducing file names with StagedFileName. Settings are overwritten as the lines
 * go by, so a later line wins over an earlier one with the same key.
 */
#include "install/SetupScript.h"

#include <cstring>

// The key may stand anywhere in the line. The search is case-sensitive, which is what keeps
// "uninstall=" and "Uninstall=" two different keys.
int32_t ScriptKeyPos(const std::string& line, const char* key) {
  const size_t at = line.find(key);
  return at == std::string::npos ? 0 : static_cast<int32_t>(at + 1);
}

// Cuts by length alone: for "Folder=" (7 characters) the line "Folder=Tools" gives "Tools", but "
// Folder=Tools" with a leading blank gives "=Tools". A line no longer than the key gives an empty
// value.
std::string ScriptValue(const std::string& line, const char* key) {
  const size_t n = std::strlen(key);
  return n >= line.size() ? std::string() : line.substr(n);
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

} // namespace

// The output is written only on success; after a failure it still holds what the caller put there.
bool TryStrToInt(const std::string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (hex) {
    if (i == text.size()) return false;
    uint32_t v = 0;
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      // Tested before the shift by one digit: 0x7FFFFFF * 16 + 15 is 0x7FFFFFFF, the largest value
      // allowed, so the product cannot wrap. "$80000000" is refused at its eighth digit.
      if (d < 0 || v > 0x7FFFFFFu) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    if (v > 0x7FFFFFFFu) return false;
    value = static_cast<int32_t>(v);
    return true;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // The negative side reaches one further, so "-2147483648" converts while "2147483648" does not.
  const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  uint32_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const uint32_t d = static_cast<uint32_t>(c - '0');
    // Asks whether v * 10 + d would pass the limit without computing it. With limit 2147483647 and
    // v 214748364, digit 7 gives 214748364 and passes; digit 8 gives 214748363 and fails.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // Negated while unsigned, because 0x80000000 has no positive counterpart in a signed 32-bit
  // integer.
  value = negative ? static_cast<int32_t>(0u - v) : static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const std::string& text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

void ApplyScriptLines(TSetupSettings& s, const TScriptFormHooks& hooks) {
  namespace K = ScriptKey;
  // Kept across lines so that a publisher wins over a company name whichever of the two comes
  // first in the script.
  std::string publisher, company;
  for (const std::string& line : s.ScriptLines.Lines()) {
    // Keys in the order the setup tests them; the guarded ones need a non-empty value.
    auto guarded = [&](const char* key, std::string& value) {
      if (!IsLineOf(line, key)) return false;
      value = ScriptValue(line, key);
      return !value.empty();
    };
    std::string v;
    // Only the presence of a value counts here: "BitMap=0" also sets the flag to 1.
    if (guarded(K::BitMap, v)) s.WelcomePicture = 1;
    if (guarded(K::WriteUninstall, v)) s.WriteUninstall = StrToInt(v);
    if (guarded(K::AllowUser, v)) s.AllowRunAfter = StrToInt(v);
    if (guarded(K::RestartFlag, v)) s.RestartAfter = StrToInt(v);
    // Writes the same setting as the key before it, so whichever is applied last decides.
    if (guarded(K::AutoReboot, v)) s.RestartAfter = StrToInt(v);
    if (guarded(K::AutoOpen, v)) s.AutoOpenName = StagedFileName(v);
    // From here on an empty value is applied too, and clears what an earlier line had set.
    if (IsLineOf(line, K::AppExecutable))
      s.AppExeName = StagedFileName(ScriptValue(line, K::AppExecutable));
    if (IsLineOf(line, K::WindowTitle) && hooks.WindowTitle)
      hooks.WindowTitle(ScriptValue(line, K::WindowTitle));
    if (IsLineOf(line, K::AppName)) s.AppName = ScriptValue(line, K::AppName);
    if (IsLineOf(line, K::CompanyUrl) && hooks.CompanyUrl)
      hooks.CompanyUrl(ScriptValue(line, K::CompanyUrl));
    if (IsLineOf(line, K::DestinationDir)) s.DestinationDir = ScriptValue(line, K::DestinationDir);
    if (IsLineOf(line, K::LicenseFile))
      s.LicenseFileName = ExtractFileName(ScriptValue(line, K::LicenseFile));
    if (IsLineOf(line, K::Folder)) s.ShortcutFolder = ScriptValue(line, K::Folder);
    if (IsLineOf(line, K::CompanyUrl)) s.CompanyUrl = ScriptValue(line, K::CompanyUrl);
    if (IsLineOf(line, K::AppVersion)) s.AppVersion = ScriptValue(line, K::AppVersion);
    if (IsLineOf(line, K::Publisher)) publisher = ScriptValue(line, K::Publisher);
    if (IsLineOf(line, K::CompanyName)) company = ScriptValue(line, K::CompanyName);
    if (IsLineOf(line, K::AppIcon)) s.AppIcon = StagedFileName(ScriptValue(line, K::AppIcon));
    if (IsLineOf(line, K::HelpUrl)) s.HelpUrl = ScriptValue(line, K::HelpUrl);
    if (IsLineOf(line, K::PrivilegesRequired))
      s.LowestPrivileges = SameText(ScriptValue(line, K::PrivilegesRequired), "lowest");
    s.Publisher = publisher.empty() ? company : publisher;
  }
}

std::string StagedFileName(const std::string& value) {
  const size_t cut = value.find_last_of("\\/:");
  const std::string name = cut == std::string::npos ? value : value.substr(cut + 1);
  // An empty name, as from "C:" or a path ending in a separator, is caught here as well, since the
  // search finds nothing in it.
  if (name.find_first_not_of(". ") == std::string::npos) return std::string();
  // Windows opens a device for these names whatever extension follows.
  std::string stem = UpperCase(name.substr(0, name.find('.')));
  // Trailing blanks are dropped so that "NUL .txt" is still recognised as the device NUL.
  while (!stem.empty() && stem.back() == ' ')
    stem.pop_back();
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices)
    if (stem == device) return std::string();
  // The length must be exactly four, so "COM1.txt" is refused while "COM10" and "COM0" stay
  // ordinary names.
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
      stem[3] >= '1' && stem[3] <= '9')
    return std::string();
  return name;
}
