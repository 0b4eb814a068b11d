/*
 * Writes the record of an install one line at a time and reads such a record back into items. The
 * writer keeps its file open from Begin, which puts down the header, the application and the
 * destination, until End; Add appends one item in between. The reader insists on the header and an
 * application name but passes over item lines it cannot parse. KindName and Add must therefore
 * agree with ParseItem on the kind words and the number of fields, or items vanish from the record
 * without an error.
 */
#include "install/InstallRecord.h"

#include "codec/Crc32.h"
#include "install/SetupScript.h"
#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"

#include <cstdlib>

namespace {

const char* KindName(TRecordKind kind) {
  switch (kind) {
  case TRecordKind::Folder:
    return "Folder";
  case TRecordKind::File:
    return "File";
  case TRecordKind::Shared:
    return "Shared";
  case TRecordKind::Shortcut:
    return "Shortcut";
  case TRecordKind::Key:
    return "Key";
  }
  // Reached only by a value outside the enum; ParseItem passes over a line with an empty kind.
  return "";
}

// Empty fields are kept, so a line with n bars gives n + 1 fields and an empty line gives one.
// ParseItem relies on the exact count: 'Key|A|' has three fields and is refused.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (;;) {
    const size_t bar = line.find('|', at);
    fields.push_back(line.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) return fields;
    at = bar + 1;
  }
}

// Twenty characters hold the largest 64-bit number in decimal. A greater one of that length, such
// as 99999999999999999999, comes back from strtoull as the 64-bit maximum, which the range checks
// in ParseItem refuse. The sign test is needed because strtoull takes '-1' and wraps it to a huge
// value.
bool ParseNumber(const std::string& text, int base, uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  char* end = nullptr;
  out = std::strtoull(text.c_str(), &end, base);
  return end != nullptr && *end == '\0' && text[0] != '-' && text[0] != '+';
}

// One item line; false when it is not one this reader knows.
bool ParseItem(const std::vector<std::string>& f, TRecordItem& item) {
  if (f.size() < 2 || f[1].empty()) return false;
  item = TRecordItem();
  item.Path = f[1];
  const std::string& kind = f[0];
  if (kind == "Folder" && f.size() == 2) {
    item.Kind = TRecordKind::Folder;
    return true;
  }
  if (kind == "Key" && f.size() == 2) {
    item.Kind = TRecordKind::Key;
    return true;
  }
  if (kind == "Shortcut" && f.size() == 3 && !f[2].empty()) {
    item.Kind = TRecordKind::Shortcut;
    item.Target = f[2];
    return true;
  }
  if ((kind == "File" || kind == "Shared") && f.size() == 5) {
    item.Kind = kind == "File" ? TRecordKind::File : TRecordKind::Shared;
    uint64_t size = 0, crc = 0;
    // The ranges are checked before the casts below, which would otherwise cut a CRC to 32 bits or
    // turn a size negative.
    if (!ParseNumber(f[2], 10, size) || !ParseNumber(f[3], 16, crc) || crc > 0xFFFFFFFFu ||
        size > static_cast<uint64_t>(INT64_MAX))
      return false;
    if (f[4] != "new" && f[4] != "replaced") return false;
    item.Size = static_cast<int64_t>(size);
    item.Crc = static_cast<uint32_t>(crc);
    item.Replaced = f[4] == "replaced";
    return true;
  }
  return false;
}

} // namespace

bool IsPlainName(const std::string& name) {
  if (name.find_first_not_of(". ") == std::string::npos) return false;
  // Unsigned, so that letters above 0x7F do not turn negative and pass for control characters.
  for (unsigned char c : name)
    if (c < 0x20 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos)
      return false;
  return StagedFileName(name) == name; // no device name
}

// The Windows folder may come with or without its trailing backslash; both give the same path.
std::string InstallRecordPath(const std::string& windowsDir, const std::string& appName) {
  return ExcludeTrailingBackslash(windowsDir) + "\\" + InstallRecordText::Folder + "\\" +
         appName + ".txt";
}

// Use `out` only after true: it is emptied first, but a record without an application name fails
// after its destination and items have been filled in.
bool ReadInstallRecord(const std::string& path, TInstallRecord& out, std::string& error) {
  out = TInstallRecord();
  if (!sys::FileExists(path)) {
    error = "there is no record " + path;
    return false;
  }
  std::string text;
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    const int64_t size = file.Size();
    // The limit comes before the resize, so a huge file claims no memory, and it keeps the size
    // within the int32_t that Read is given.
    if (size > 64 * 1024 * 1024) {
      error = "the record " + path + " is too large to be one";
      return false;
    }
    text.resize(static_cast<size_t>(size));
    if (size > 0 && file.Read(text.data(), static_cast<int32_t>(size)) != size) {
      error = "the record " + path + " cannot be read";
      return false;
    }
  } catch (const std::exception& e) {
    error = "the record " + path + " cannot be read: " + e.what();
    return false;
  }
  std::vector<std::string> lines;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break; // a last line cut short is left out
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (lines.empty() || lines[0] != InstallRecordText::Header) {
    error = "the record " + path + " is empty or not a record of this installer";
    return false;
  }
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = SplitFields(lines[i]);
    if (f.size() == 2 && f[0] == "App") {
      out.AppName = f[1];
    } else if (f.size() == 2 && f[0] == "Destination") {
      out.Destination = f[1];
    } else {
      TRecordItem item;
      if (ParseItem(f, item)) out.Items.push_back(item);
    }
  }
  if (out.AppName.empty()) {
    error = "the record " + path + " names no application";
    return false;
  }
  return true;
}

// The CRC starts with all bits set and is inverted at the end, so an empty file gives size 0 and
// CRC 0. The outputs are written only on success.
bool FileSizeAndCrc(const std::string& path, int64_t& size, uint32_t& crc) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    static std::vector<uint8_t> buffer(64 * 1024);
    uint32_t c = 0xFFFFFFFFu;
    int64_t total = 0;
    for (;;) {
      const int32_t n = file.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
      if (n <= 0) break;
      c = UpdateCrc(c, buffer.data(), static_cast<size_t>(n));
      total += n;
    }
    // A read that stopped early (an error) must not pass for the whole file.
    if (total != file.Size()) return false;
    size = total;
    crc = ~c;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Defined here because the header only declares TFileStream, and unique_ptr needs the complete
// type to delete it.
TInstallRecordWriter::TInstallRecordWriter() = default;
TInstallRecordWriter::~TInstallRecordWriter() = default;

bool TInstallRecordWriter::Begin(const std::string& path, const std::string& appName,
                                 const std::string& destination) {
  // An earlier record is closed first, since the new one may have the same path and could not be
  // created over a file still held open.
  End();
  FPath = path;
  const std::string folder = ExtractFilePath(path);
  if (!folder.empty() && !sys::DirectoryExists(folder)) sys::ForceDirectories(folder);
  try {
    FFile = std::make_unique<TFileStream>(path, fmCreate);
  } catch (const std::exception&) {
    FFile.reset();
    return false;
  }
  if (WriteLine(InstallRecordText::Header) && WriteLine("App|" + appName) &&
      WriteLine("Destination|" + destination))
    return true;
  FFile.reset(); // a record without its head is none: nothing more goes into it
  return false;
}

bool TInstallRecordWriter::Add(const TRecordItem& item) {
  std::string line = std::string(KindName(item.Kind)) + "|" + item.Path;
  switch (item.Kind) {
  case TRecordKind::File:
  case TRecordKind::Shared:
    // Size 10 and CRC 0x1f of a new file give '|10|0000001f|new', which makes five fields with the
    // kind and the path. The size is decimal and the CRC hexadecimal, as ParseItem reads them.
    line += "|" + std::to_string(item.Size) + Format("|%08x|", item.Crc) +
            (item.Replaced ? "replaced" : "new");
    break;
  case TRecordKind::Shortcut:
    line += "|" + item.Target;
    break;
  case TRecordKind::Folder:
  case TRecordKind::Key:
    break;
  }
  return WriteLine(line);
}

bool TInstallRecordWriter::WriteLine(const std::string& line) {
  // After a failed Begin or after End, an Add finishes here with false, so callers may go on
  // adding without asking Open first.
  if (!FFile) return false;
  // One write a line: a process killed between two lines leaves whole lines only.
  const std::string whole = line + "\r\n";
  return FFile->Write(whole.data(), static_cast<int32_t>(whole.size())) ==
         static_cast<int32_t>(whole.size());
}

// Does nothing when no record is open. FPath stays, so Path still names the record afterwards.
void TInstallRecordWriter::End() {
  FFile.reset();
}

std::string UninstallCommand(const std::string& windowsDir, const std::string& destination,
                             const std::string& appName) {
  return ExcludeTrailingBackslash(windowsDir) + "\\" + PayloadName::Uninstaller + " \"" +
         destination + "\" \"" + appName + "\"";
}
