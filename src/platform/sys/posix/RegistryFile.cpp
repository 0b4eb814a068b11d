/*
 * Keeps the registry as one REGEDIT4 text file below the machine root. Load reads and parses it,
 * and first writes the seeded contents when there is none. UpdateWith takes the lock, reads the
 * file again, lets the caller change the data and replaces the file as a whole. Because of that
 * replacement, Load can read an existing file without the lock and still sees either the old or
 * the new contents. Keys are held under their upper-cased path, while the spelling they were
 * created with is kept for writing.
 */
#include "platform/sys/posix/RegistryFile.h"

#include "platform/sys/Machine.h"
#include "platform/sys/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace sys::registry {
namespace {

// Called once the new contents are on disk under the temporary name, just before they take the
// place of the old file.
void (*beforeReplace)() = nullptr;

const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                              "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// The path must already be upper-cased, as the comparison is exact.
bool IsRoot(const std::string& upperPath) {
  for (const char* r : kRoots)
    if (upperPath == r) return true;
  return false;
}

// Drops the last component: HKEY_USERS\A\B gives HKEY_USERS\A, and a bare root gives an empty
// string.
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Unquote reverses this. C:\Temp becomes "C:\\Temp" in the file.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Reads a quoted string at text[pos]; pos ends after the closing quote.
bool Unquote(const std::string& text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  out.clear();
  for (++pos; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '"') {
      ++pos;
      return true;
    }
    if (c == '\\') {
      // Backslash and quote are the two characters Quote escapes; another escape, or a backslash
      // at the very end, makes the text invalid.
      if (++pos >= text.size() || (text[pos] != '\\' && text[pos] != '"')) return false;
      c = text[pos];
    }
    out += c;
  }
  return false;
}

// Reads digits hex digits at text[pos] into number; pos ends after them.
bool HexDigits(const std::string& text, size_t& pos, size_t digits, uint32_t& number) {
  // Digits are shifted into what number already holds, so callers must start it at 0: "1f" goes
  // from 0 to 1 to 31.
  for (size_t end = pos + digits; pos < end; ++pos) {
    if (pos >= text.size()) return false;
    const char c = text[pos];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    number = number << 4 | digit;
  }
  return true;
}

// Holds the lock on the registry for its lifetime. It uses a file of its own because
// WriteAtomically replaces the registry file, and a lock on that would stay with the old one. The
// lock belongs to the open file, so a second exclusive TLock in this process would wait for the
// first.
class TLock {
public:
  explicit TLock(int operation) {
    std::error_code ec;
    std::filesystem::create_directories(MachineRoot(), ec);
    const std::string name = MachineRoot() + "/registry.lock";
    FFd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FFd < 0) throw ERegistryException(Format("Cannot lock the registry file %s", name.c_str()));
    while (flock(FFd, operation) != 0 && errno == EINTR) {
    }
  }
  // Closing the descriptor gives up the lock. The lock file stays, so that others keep locking the
  // same one.
  ~TLock() { close(FFd); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

private:
  int FFd;
};

// False means the file could not be opened. An empty file reads as empty text, which Parse then
// reports.
bool ReadFile(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// Writes a temporary file beside the target and renames it over it. The temporary name is fixed,
// so the caller must hold the exclusive lock.
void WriteAtomically(const std::string& name, const std::string& text) {
  const std::string temp = name + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (size_t done = 0; ok && done < text.size();) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a power failure could leave the final name on
  // incomplete contents.
  ok = ok && fsync(fd) == 0;
  // close stands first so that the descriptor is closed even when an earlier step failed.
  if (fd >= 0) ok = close(fd) == 0 && ok;
  if (ok && beforeReplace != nullptr) beforeReplace();
  ok = ok && rename(temp.c_str(), name.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    throw ERegistryException(Format("Cannot write the registry file %s", name.c_str()));
  }
  // The rename itself must reach the disk too.
  const int dir = open(MachineRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so a folder that cannot be opened or synced is not
  // reported as a failure.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

// The folders behind the seeded shell-folder values.
struct TShellFolder {
  const char* Name;
  const char* Path;
};
const TShellFolder kShellFolders[] = {
    {"AppData", "C:\\WINDOWS\\Application Data"},
    {"Cache", "C:\\WINDOWS\\Temporary Internet Files"},
    {"Cookies", "C:\\WINDOWS\\Cookies"},
    {"Desktop", "C:\\WINDOWS\\Desktop"},
    {"Favorites", "C:\\WINDOWS\\Favorites"},
    {"Fonts", "C:\\WINDOWS\\Fonts"},
    {"History", "C:\\WINDOWS\\History"},
    // The user's own programs and data: per-user installs go here, outside the Windows folder.
    {"Local AppData", "C:\\Users\\User\\AppData\\Local"},
    {"NetHood", "C:\\WINDOWS\\NetHood"},
    {"Personal", "C:\\My Documents"},
    {"PrintHood", "C:\\WINDOWS\\PrintHood"},
    {"Programs", "C:\\WINDOWS\\Start Menu\\Programs"},
    {"Recent", "C:\\WINDOWS\\Recent"},
    {"SendTo", "C:\\WINDOWS\\SendTo"},
    {"Start Menu", "C:\\WINDOWS\\Start Menu"},
    {"Startup", "C:\\WINDOWS\\Start Menu\\Programs\\StartUp"},
    {"Templates", "C:\\WINDOWS\\ShellNew"},
};

// Builds the contents of a new machine's registry and creates the listed shell folders on the
// host. A folder that cannot be created is passed over, and its value is written all the same.
TRegistryData Seed() {
  TRegistryData data;
  TKey& folders = data.Create("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                              "Explorer\\Shell Folders");
  for (const TShellFolder& f : kShellFolders) {
    folders.Values.push_back({f.Name, true, f.Path});
    std::error_code ec;
    std::filesystem::create_directories(HostPath(f.Path), ec);
  }
  TKey& version = data.Create("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion");
  version.Values.push_back({"ProgramFilesDir", true, "C:\\Program Files"});
  version.Values.push_back({"CommonFilesDir", true, "C:\\Program Files\\Common Files"});
  data.Create("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  data.Create("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  return data;
}

} // namespace

// An empty name finds the key's default value. The pointer leads into Values and does not survive
// adding or erasing a value.
TValue* TKey::Find(const std::string& name) {
  for (TValue& v : Values)
    if (SameText(v.Name, name)) return &v;
  return nullptr;
}

// Numbers are held in the file's own notation: 26 becomes dword:0000001a.
TValue DwordValue(const std::string& name, uint32_t number) {
  return {name, false, Format("dword:%08x", number)};
}

// Accepts both notations for a 32-bit number and leaves number untouched when it returns false.
bool DwordOf(const TValue& value, uint32_t& number) {
  if (value.IsString) return false;
  const std::string& data = value.Data;
  uint32_t n = 0;
  size_t pos = 0;
  if (data.rfind("dword:", 0) == 0) {
    // Regedit writes eight digits and takes fewer.
    pos = 6;
    const size_t digits = data.size() - pos;
    if (digits < 1 || digits > 8 || !HexDigits(data, pos, digits, n)) return false;
  } else if (data.rfind("hex(4):", 0) == 0) {
    pos = 7;
    for (int i = 0; i < 4; ++i) {
      uint32_t byte = 0;
      // Each byte after the first needs a comma before it, and each byte has exactly two digits.
      if ((i > 0 && (pos >= data.size() || data[pos++] != ',')) || !HexDigits(data, pos, 2, byte))
        return false;
      // The bytes come lowest first: hex(4):1a,00,00,00 gives 26.
      n |= byte << (8 * i);
    }
    if (pos != data.size()) return false;
  } else {
    return false;
  }
  number = n;
  return true;
}

bool TRegistryData::Exists(const std::string& path) const {
  const std::string upper = UpperCase(path);
  if (IsRoot(upper) || FKeys.count(upper) != 0) return true;
  // A key also exists when just a subkey of it is stored. Subkeys sort together from the path plus
  // a backslash on, so looking at the first one is enough. The backslash keeps ...\FOO from being
  // found through ...\FOOBAR.
  const auto next = FKeys.lower_bound(upper + "\\");
  return next != FKeys.end() && next->first.rfind(upper + "\\", 0) == 0;
}

TKey* TRegistryData::Find(const std::string& path) {
  const auto it = FKeys.find(UpperCase(path));
  if (it != FKeys.end()) return &it->second;
  if (!Exists(path)) return nullptr;
  return &Create(path); // implied by a subkey, or a root key: make it explicit
}

// Returns the existing key, or adds it together with its missing parents. Root keys are not added
// as parents.
TKey& TRegistryData::Create(const std::string& path) {
  const std::string upper = UpperCase(path);
  const auto it = FKeys.find(upper);
  if (it != FKeys.end()) return it->second;
  const std::string parent = ParentOf(path);
  std::string spelled = path;
  if (!parent.empty() && !IsRoot(UpperCase(parent))) {
    // Keys keep the name they were created with: a path that spells an existing parent
    // differently still lands under that parent's own spelling.
    spelled = Create(parent).Path + path.substr(parent.size());
  }
  TKey& key = FKeys[upper];
  key.Path = spelled;
  return key;
}

bool TRegistryData::Delete(const std::string& path) {
  const std::string upper = UpperCase(path);
  if (IsRoot(upper) || !Exists(path)) return false;
  // Removes nothing when the key was merely implied by its subkeys; the loop below then makes it
  // disappear by removing those.
  FKeys.erase(upper);
  for (auto it = FKeys.lower_bound(upper + "\\");
       it != FKeys.end() && it->first.rfind(upper + "\\", 0) == 0;)
    it = FKeys.erase(it);
  return true;
}

// Replaces the present contents with those of the text. Damage raises an exception that names the
// file and line, so a caller never goes on to write back half-read data.
void TRegistryData::Parse(const std::string& text, const std::string& fileName) {
  FKeys.clear();
  std::istringstream in(text);
  std::string line;
  int32_t number = 0;
  bool header = false;
  TKey* key = nullptr;
  auto damaged = [&](const char* why) {
    throw ERegistryException(
        Format("The registry file %s is damaged (line %d: %s)", fileName.c_str(), number, why));
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Binary values continue on the next line after a trailing backslash.
    while (!line.empty() && line.back() == '\\' && line[0] != '[' && in.good()) {
      std::string more;
      std::getline(in, more);
      ++number;
      if (!more.empty() && more.back() == '\r') more.pop_back();
      line.pop_back();
      // A blank continuation line has no first character to find; min turns that result into the
      // line's length, so an empty string is added. "hex:01,\" followed by "  02" becomes
      // "hex:01,02".
      line += more.substr(std::min(more.find_first_not_of(" \t"), more.size()));
    }
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    if (!header) {
      if (line != "REGEDIT4") damaged("the file does not start with REGEDIT4");
      header = true;
      continue;
    }
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) damaged("unterminated key name");
      std::string path = line.substr(1, line.size() - 2);
      if (path[0] == '-') damaged("key deletions are not supported");
      // Without a backslash the whole path is taken, so a bare root key is a valid heading.
      const std::string root = UpperCase(path.substr(0, path.find('\\')));
      if (!IsRoot(root)) damaged("unknown root key");
      if (path.find("\\\\") != std::string::npos || path.back() == '\\') damaged("empty key name");
      // Create returns the stored key when a heading occurs twice, so the values of both sections
      // end up in one key.
      key = &Create(path);
      continue;
    }
    if (key == nullptr) damaged("a value outside any key");
    TValue value;
    size_t pos = 0;
    if (line[0] == '@') {
      // @ stands for the default value, whose name stays empty.
      pos = 1;
    } else if (!Unquote(line, pos, value.Name)) {
      damaged("bad value name");
    }
    if (pos >= line.size() || line[pos] != '=') damaged("missing \"=\"");
    ++pos;
    if (pos < line.size() && line[pos] == '"') {
      // Nothing may follow the closing quote.
      if (!Unquote(line, pos, value.Data) || pos != line.size()) damaged("bad string data");
    } else {
      value.IsString = false;
      // Other data is kept as the text in the file, so Serialize writes it back unchanged,
      // including hex types this class does not interpret.
      value.Data = line.substr(pos);
      uint32_t number;
      if (value.Data.rfind("dword:", 0) == 0) {
        if (!DwordOf(value, number)) damaged("bad dword data");
      } else if (value.Data.rfind("hex", 0) != 0) {
        damaged("unknown data type");
      }
    }
    // When a name occurs twice in a key, the later line wins.
    if (TValue* old = key->Find(value.Name)) {
      *old = value;
    } else {
      key->Values.push_back(value);
    }
  }
  if (!header) damaged("the file is empty");
}

// Writes the form Parse reads. Keys come out in the order of their upper-cased paths, so a parent
// precedes its subkeys. Comments and blank lines of a file edited by hand are not kept.
std::string TRegistryData::Serialize() const {
  std::string out = "REGEDIT4\n";
  for (const auto& [upper, key] : FKeys) {
    out += "\n[" + key.Path + "]\n";
    for (const TValue& v : key.Values) {
      out += v.Name.empty() ? std::string("@") : Quote(v.Name);
      out += "=" + (v.IsString ? Quote(v.Data) : v.Data) + "\n";
    }
  }
  return out;
}

std::string RegistryFileName() {
  return MachineRoot() + "/registry.reg";
}

TRegistryData Load() {
  const std::string name = RegistryFileName();
  std::string text;
  TRegistryData data;
  if (!ReadFile(name, text)) {
    TLock lock(LOCK_EX);
    // Another process may have seeded the file while this one waited for the lock, so look again
    // before writing.
    if (!ReadFile(name, text)) {
      data = Seed();
      WriteAtomically(name, data.Serialize());
      return data;
    }
  }
  data.Parse(text, name);
  return data;
}

// Returns what change returned; on false the file stays untouched. The function pointer and
// context stand in for the caller's callback.
bool UpdateWith(bool (*change)(TRegistryData&, void*), void* context) {
  // Load may take the lock itself, and doing that while this function holds it would wait forever.
  Load(); // seeds a new machine before the lock is taken
  TLock lock(LOCK_EX);
  const std::string name = RegistryFileName();
  std::string text;
  TRegistryData data;
  // The file must be read again under the lock, as the copy Load returned may be outdated and
  // writing it back would undo another process's change.
  if (!ReadFile(name, text))
    throw ERegistryException(Format("Cannot read the registry file %s", name.c_str()));
  data.Parse(text, name);
  if (!change(data, context)) return false;
  WriteAtomically(name, data.Serialize());
  return true;
}

// The file lists one root key name per line, compared without regard to case. Without the file no
// root is read-only. It is read at each call, so a change takes effect at once.
bool IsReadOnlyRoot(uint32_t rootKey) {
  std::ifstream in(MachineRoot() + "/registry.readonly");
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (SameText(line, RootKeyName(rootKey))) return true;
  }
  return false;
}

// One hook serves the whole process; a null pointer removes it.
void SetBeforeReplaceHook(void (*hook)()) {
  beforeReplace = hook;
}

} // namespace sys::registry
