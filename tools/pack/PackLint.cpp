// The lint: every line of the setup script judged exactly as the setup and its install
// engine will read it (the shared matching rule and integer conversion), and the payload
// that the script asks for.
#include "Pack.h"

#include "install/SetupScript.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/VersionInfo.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>

int32_t TPackPlan::Errors() const {
  return static_cast<int32_t>(std::count_if(Findings.begin(), Findings.end(),
                                            [](const TLintFinding& f) { return f.Error; }));
}

int32_t TPackPlan::Warnings() const {
  return static_cast<int32_t>(Findings.size()) - Errors();
}

namespace {

// Every key any reader of the script tests, in the setup's order, then the engine's.
const char* const kAllKeys[] = {
    ScriptKey::BitMap,        ScriptKey::WriteUninstall, ScriptKey::AllowUser,
    ScriptKey::RestartFlag,   ScriptKey::AutoReboot,     ScriptKey::AutoOpen,
    ScriptKey::AppExecutable, ScriptKey::WindowTitle,    ScriptKey::AppName,
    ScriptKey::CompanyUrl,    ScriptKey::DestinationDir, ScriptKey::LicenseFile,
    ScriptKey::Folder,        ScriptKey::ProgramFiles,   ScriptKey::WindowsFiles,
    ScriptKey::SystemFiles,   ScriptKey::AddTarget,
};

const char* const kIntegerKeys[] = {ScriptKey::WriteUninstall, ScriptKey::AllowUser,
                                    ScriptKey::RestartFlag, ScriptKey::AutoReboot};

enum TPlacement : uint8_t { plProgram, plWindows, plSystem, plAutoOpen, plLicence, plPicture };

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
  std::string Name;     // staged name
  std::string HostPath; // canonical where possible
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsFile(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Canonical(const std::string& host) {
  char buf[4096];
  return ::realpath(host.c_str(), buf) ? std::string(buf) : host;
}

// Bytes that code page 1252 leaves undefined.
bool UndefinedIn1252(uint8_t b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// True when the text holds at least one multi-byte UTF-8 sequence and nothing that
// UTF-8 forbids: a script saved as UTF-8, whose letters the setup would show garbled.
bool LooksLikeUtf8(const std::string& s) {
  bool multi = false;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t n = 0;
    if (b < 0x80)
      n = 0;
    else if (b >= 0xC2 && b <= 0xDF)
      n = 1;
    else if ((b & 0xF0) == 0xE0)
      n = 2;
    else if (b >= 0xF0 && b <= 0xF4)
      n = 3;
    else
      return false;
    for (size_t k = 1; k <= n; ++k)
      if (i + k >= s.size() || (static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    multi = multi || n > 0;
    i += n + 1;
  }
  return multi;
}

bool IsJpeg(const std::string& host) {
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (!f) return false;
  unsigned char sig[3] = {0, 0, 0};
  const size_t n = std::fread(sig, 1, 3, f);
  std::fclose(f);
  return n == 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF;
}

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
  void CheckPlacements();

  TPackPlan& FPlan;
  std::string FFrom;
  std::vector<TNamedFile> FNamed;
  int32_t FLicenceLine = 0;
  std::string FLicenceHost;
  int32_t FPictureLine = 0;
  std::string FPictureHost;
  std::vector<std::pair<int32_t, std::string>> FTargets; // AddTarget< lines
  std::vector<std::pair<int32_t, std::string>> FExecutables;
  int32_t FFirstRestartFlagLine = 0;
  bool FHasWriteUninstall = false;
};

void TScriptLint::CheckText(int32_t line, const std::string& text) {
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
  for (const char* other : kAllKeys) {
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

std::string TScriptLint::NamedFile(int32_t line, const char* key, const std::string& value,
                                   const char* what) {
  const std::string host = pack::ResolveScriptPath(value, FFrom);
  if (!IsFile(host)) {
    Error(line, Format("%s '%s' of '%s' does not exist (looked for %s)", what, value.c_str(), key,
                       host.c_str()));
    return std::string();
  }
  return Canonical(host);
}

void TScriptLint::Place(TPlacement kind, int32_t line, const std::string& name,
                        const std::string& host) {
  if (name.find('/') != std::string::npos) {
    Error(line, Format("the setup takes the file name after the last '\\' or ':', here '%s', and "
                       "would look for it in its staging folder; write the path with '\\'",
                       name.c_str()));
    return;
  }
  FNamed.push_back({kind, line, name, host});
}

void TScriptLint::CheckLineKey(int32_t line, const std::string& text, const char* key) {
  if (!CheckKeyPosition(line, text, key)) return;
  const std::string value = ScriptValue(text, key);
  const std::string k = key;
  for (const char* ik : kIntegerKeys)
    if (k == ik) {
      int32_t v = 0;
      if (!value.empty() && !TryStrToInt(value, v))
        Error(line, Format("'%s' is not a valid integer value: the setup stops reading its script "
                           "at this line",
                           value.c_str()));
      if (k == ScriptKey::RestartFlag && FFirstRestartFlagLine == 0) FFirstRestartFlagLine = line;
      if (k == ScriptKey::WriteUninstall) FHasWriteUninstall = true;
      return;
    }
  if (k == ScriptKey::ProgramFiles || k == ScriptKey::WindowsFiles || k == ScriptKey::SystemFiles) {
    if (value.empty()) {
      Warning(line, Format("'%s' names no file", key));
      return;
    }
    const std::string host = NamedFile(line, key, value, "file");
    if (host.empty()) return;
    const TPlacement kind = k == ScriptKey::ProgramFiles   ? plProgram
                            : k == ScriptKey::WindowsFiles ? plWindows
                                                           : plSystem;
    Place(kind, line, pack::FileNamePart(value), host);
  } else if (k == ScriptKey::AutoOpen) {
    if (value.empty()) {
      Error(line, "'AutoOpen=' names no program: the install would try to run the staging folder "
                  "and end there");
      return;
    }
    const std::string host = NamedFile(line, key, value, "program");
    if (!host.empty()) Place(plAutoOpen, line, pack::FileNamePart(value), host);
  } else if (k == ScriptKey::LicenseFile) {
    // The last line decides, an empty value included.
    FLicenceLine = line;
    FLicenceHost.clear();
    if (!value.empty()) FLicenceHost = NamedFile(line, key, value, "licence");
    if (value.empty()) FLicenceLine = 0;
  } else if (k == ScriptKey::BitMap) {
    if (value.empty()) return; // leaves the picture as it was
    FPictureLine = line;
    FPictureHost = NamedFile(line, key, value, "picture");
    if (!FPictureHost.empty() && !IsJpeg(FPictureHost)) {
      Error(line, Format("picture '%s' is not a JPEG file; the welcome page shows only JPEG",
                         value.c_str()));
      FPictureHost.clear();
    }
  } else if (k == ScriptKey::AddTarget) {
    const size_t comma = value.find(',');
    if (comma == std::string::npos)
      Error(line, "'AddTarget<' without a comma between the target and the shortcut's name: the "
                  "install makes no shortcut for it");
    else
      FTargets.emplace_back(line, value.substr(0, comma));
  } else if (k == ScriptKey::DestinationDir) {
    if (value.size() >= 2 && value[1] == ':')
      Warning(line, Format("'DestinationDir=' with a drive letter: the default destination becomes "
                           "C:\\%s",
                           value.c_str()));
  } else if (k == ScriptKey::AppExecutable) {
    if (!value.empty()) FExecutables.emplace_back(line, pack::FileNamePart(value));
  }
}

void TScriptLint::CheckPlacements() {
  if (FLicenceLine != 0 && !FLicenceHost.empty())
    FNamed.push_back({plLicence, FLicenceLine, PayloadName::Licence, FLicenceHost});
  if (FPictureLine != 0 && !FPictureHost.empty())
    FNamed.push_back({plPicture, FPictureLine, PayloadName::Picture, FPictureHost});

  // One staged file per name: names equal without regard to case land on one file.
  std::map<std::string, const TNamedFile*> byName;
  for (const TNamedFile& f : FNamed) {
    const std::string folded = pack::FoldName(f.Name);
    if (folded == pack::FoldName(PayloadName::Script) ||
        folded == pack::FoldName(PayloadName::StagingList)) {
      Error(f.Line,
            Format("'%s' is the name of the setup's own %s in the payload", f.Name.c_str(),
                   folded == pack::FoldName(PayloadName::Script) ? "script" : "staging list"));
      continue;
    }
    auto [it, fresh] = byName.emplace(folded, &f);
    if (fresh) {
      FPlan.Files.push_back({f.Name, f.HostPath, f.Line});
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
    auto [it, fresh] = placedBy.emplace(f.HostPath + '\n' + pack::FoldName(f.Name), &f);
    if (!fresh && it->second->Kind != f.Kind)
      Warning(f.Line,
              Format("'%s' is placed by %s here and by %s on line %d", f.Name.c_str(),
                     PlacementText(f.Kind), PlacementText(it->second->Kind), it->second->Line));
  }

  auto placedAs = [&](TPlacement kind, const std::string& name, bool exactCase) {
    for (const TNamedFile& f : FNamed)
      if (f.Kind == kind &&
          (exactCase ? f.Name == name : pack::FoldName(f.Name) == pack::FoldName(name)))
        return &f;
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
      if (p && p->Name != f.Name)
        Warning(f.Line, Format("'AutoOpen=' names '%s', the Program Files line %d '%s': the "
                               "letter case differs, so the setup does not keep its staged copy "
                               "to run",
                               f.Name.c_str(), p->Line, p->Name.c_str()));
    }
    const std::string upper = pack::FoldName(f.Name);
    const bool ocx = f.Kind == plWindows && upper.find(".OCX") != std::string::npos;
    const bool dll = f.Kind == plSystem && upper.find(".DLL") != std::string::npos;
    uint32_t handle = 0;
    if ((ocx || dll) && sys::GetFileVersionInfoSizeA(sys::WindowsPath(f.HostPath), &handle) == 0)
      Warning(f.Line, Format("'%s' has no version resource: the setup can never tell that an "
                             "installed copy is newer and always replaces it",
                             f.Name.c_str()));
    std::string oem;
    if (!pack::AnsiToOem(f.Name, oem))
      Warning(f.Line, Format("code page 437, in which the payload stores names, cannot hold the "
                             "name '%s'",
                             f.Name.c_str()));
  }
  for (const auto& [line, target] : FTargets)
    if (!placedAs(plProgram, target, false))
      Warning(line, Format("shortcut target '%s' is not placed by any Program Files line",
                           target.c_str()));
  for (const auto& [line, exe] : FExecutables)
    if (!placedAs(plProgram, exe, false))
      Warning(line, Format("'Application Executable=' names '%s', which no Program Files line "
                           "places: the finish page would start a missing program",
                           exe.c_str()));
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
    Error(before.Count() + (atLineStart ? 1 : 0), "a zero byte: the setup reads nothing after it");
  }
  const size_t firstEnd = bytes.find_first_of("\r\n");
  if (firstEnd != std::string::npos)
    FPlan.LineEnd = bytes.compare(firstEnd, 2, "\r\n") == 0 ? "\r\n" : bytes.substr(firstEnd, 1);

  TSetupSettings settings;
  settings.ScriptLines.SetText(bytes);
  const auto& lines = settings.ScriptLines.Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto line = static_cast<int32_t>(i + 1);
    std::string text = lines[i];
    if (i == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    CheckText(line, text);
    for (const char* key : kAllKeys)
      if (IsLineOf(lines[i], key)) CheckLineKey(line, lines[i], key);
  }
  if (FFirstRestartFlagLine != 0 && !FHasWriteUninstall)
    Warning(FFirstRestartFlagLine,
            "'Uninstall=' (capital U) asks for a restart after the install; the uninstall entry "
            "needs 'uninstall=' in lower case, and there is none");

  // The settings as the setup ends up with them (its reading stops at a bad integer).
  try {
    ApplyScriptLines(settings);
  } catch (const Exception&) {
  }
  if (settings.WriteUninstall == 1 && settings.AppName.empty()) {
    int32_t at = 0;
    for (size_t i = 0; i < lines.size() && at == 0; ++i)
      if (IsLineOf(lines[i], ScriptKey::WriteUninstall)) at = static_cast<int32_t>(i + 1);
    Error(at, "'uninstall=1' with no 'Application Name=': the uninstall entry needs the "
              "application's name");
  }
  if (!FTargets.empty() && settings.ShortcutFolder.empty())
    Error(FTargets.front().first,
          "shortcut lines need a 'Folder=' naming a shell folder: without one the install ends "
          "with a registry error");

  CheckPlacements();
  bool placesUninstaller = false;
  for (const TNamedFile& f : FNamed)
    if (f.Kind <= plSystem && pack::FoldName(f.Name) == pack::FoldName(PayloadName::Uninstaller))
      placesUninstaller = true;
  FPlan.WantsUninstaller = settings.WriteUninstall == 1 && !placesUninstaller;

  std::stable_sort(FPlan.Findings.begin(), FPlan.Findings.end(),
                   [](const TLintFinding& a, const TLintFinding& b) { return a.Line < b.Line; });
}

} // namespace

TPackPlan LintScript(const std::string& scriptHostPath, const std::string& fromDir) {
  TPackPlan plan;
  std::string bytes;
  if (!pack::ReadWholeFile(scriptHostPath, bytes))
    throw Exception(Format("cannot read the script %s", scriptHostPath.c_str()));
  TScriptLint(plan, fromDir).Run(bytes);
  return plan;
}
