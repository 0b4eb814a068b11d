// The emulated machine on a POSIX host: its root folder, its drives and the
// translation between Windows paths and host paths.
#include "platform/sys/Machine.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/MachineReset.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/WideString.h"
#include "platform/sys/posix/MachineInternal.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace sys {
namespace {

struct MachineState {
  bool Known = false;
  std::string Root;
  bool DriveCReady = false;
  std::string DriveC; // drive C:'s host folder, once known
};

MachineState& State() {
  static MachineState state;
  return state;
}

std::string DefaultRoot() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return (fs::path(xdg) / "tessaly" / "machine").string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".local" / "share" / "tessaly" / "machine").string();
  return (fs::temp_directory_path() / "tessaly" / "machine").string();
}

const std::string& DriveCRoot() {
  MachineState& st = State();
  if (st.DriveC.empty()) st.DriveC = MachineRoot() + "/drive_c";
  const std::string& driveC = st.DriveC;
  if (!st.DriveCReady) {
    std::error_code ec;
    // The folders every Windows machine has: the Windows and system folders, and the
    // one applications are installed below (an uninstall leaves it, as on Windows).
    fs::create_directories(driveC + "/WINDOWS/SYSTEM32", ec);
    if (!ec) fs::create_directories(driveC + "/Program Files", ec);
    st.DriveCReady = !ec;
  }
  return driveC;
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
    ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
    --e;
  return s.substr(b, e - b);
}

uint32_t ParseDriveType(const std::string& value) {
  static const struct {
    const char* Name;
    uint32_t Type;
  } kTypes[] = {{"removable", DRIVE_REMOVABLE}, {"fixed", DRIVE_FIXED},
                {"remote", DRIVE_REMOTE},       {"cdrom", DRIVE_CDROM},
                {"ramdisk", DRIVE_RAMDISK},     {"unknown", DRIVE_UNKNOWN}};
  for (const auto& t : kTypes)
    if (SameText(value, t.Name)) return t.Type;
  char* end = nullptr;
  const unsigned long n = std::strtoul(value.c_str(), &end, 10);
  if (end && *end == 0 && !value.empty() && n <= DRIVE_RAMDISK) return static_cast<uint32_t>(n);
  return DRIVE_FIXED;
}

struct ConfiguredDrive {
  TDriveInfo Info;
  bool HasPath = false;
  bool ReadOnlySet = false;
};

// The drives of drives.ini, parsed.
std::vector<ConfiguredDrive> ParseDriveConfig(const std::string& root, std::istream& in) {
  std::vector<ConfiguredDrive> drives;
  std::string line;
  ConfiguredDrive* current = nullptr;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      current = nullptr;
      const size_t close = line.find(']');
      const std::string name = Trim(line.substr(1, close == std::string::npos ? 0 : close - 1));
      const bool isDrive = (name.size() == 1 || (name.size() == 2 && name[1] == ':')) &&
                           std::isalpha(static_cast<unsigned char>(name[0]));
      if (!isDrive) continue;
      drives.emplace_back();
      current = &drives.back();
      current->Info.Letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      current->Info.DriveType = DRIVE_FIXED;
      current->ReadOnlySet = false;
      continue;
    }
    if (!current) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    std::string value = line.substr(eq + 1);
    // A ";" after a blank starts a comment (labels cannot hold one).
    for (size_t i = 1; i < value.size(); ++i)
      if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
        value.resize(i);
        break;
      }
    value = Trim(value);
    if (SameText(key, "Path")) {
      fs::path p(value);
      if (p.is_relative()) p = fs::path(root) / p;
      current->Info.HostRoot = p.lexically_normal().string();
      while (current->Info.HostRoot.size() > 1 && current->Info.HostRoot.back() == '/')
        current->Info.HostRoot.pop_back();
      current->HasPath = !value.empty();
    } else if (SameText(key, "Type")) {
      current->Info.DriveType = ParseDriveType(value);
    } else if (SameText(key, "Label")) {
      current->Info.Label = value;
    } else if (SameText(key, "ReadOnly")) {
      current->Info.ReadOnly = SameText(value, "yes") || SameText(value, "true") || value == "1";
      current->ReadOnlySet = true;
    }
  }
  for (ConfiguredDrive& d : drives)
    if (!d.ReadOnlySet) d.Info.ReadOnly = d.Info.DriveType == DRIVE_CDROM;
  return drives;
}

// What identifies one version of a host file: a rewrite or a replacement changes one of
// these. The change time is exact on hosts that give a file a fine-grained time once
// somebody has looked at it, which we just did.
struct FileVersion {
  bool Present = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
  int64_t Size = 0;
  int64_t MTime = 0;
  int64_t CTime = 0;
  bool operator==(const FileVersion&) const = default;
};

int64_t Nanoseconds(const struct timespec& ts) {
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

FileVersion VersionOf(const struct stat& st) {
  return {true,
          st.st_dev,
          st.st_ino,
          static_cast<int64_t>(st.st_size),
          Nanoseconds(st.st_mtim),
          Nanoseconds(st.st_ctim)};
}

// A folder's own version, without its size (which some hosts do not change).
FileVersion FolderVersionOf(const struct stat& st) {
  FileVersion v = VersionOf(st);
  v.Size = 0;
  return v;
}

// The drives of drives.ini. Tests swap disks by rewriting the file, so it is looked at
// on every use, but read again only when it changed. While there is none, the machine
// folder is looked at instead: a drive file cannot come without changing the folder,
// and looking for a missing file costs the host more than looking at one that exists.
struct DriveConfigCache {
  std::string Folder;
  std::string File;
  FileVersion Version;
  FileVersion FolderVersion; // while there is no drive file, nor a link of its name
  bool Valid = false;
  std::vector<ConfiguredDrive> Drives;
};

DriveConfigCache& DriveCache() {
  static DriveConfigCache cache;
  return cache;
}

const std::vector<ConfiguredDrive>& ReadDriveConfig() {
  DriveConfigCache& c = DriveCache();
  // A new machine root comes only with a machine reset, which empties the cache.
  if (c.File.empty()) {
    c.Folder = MachineRoot();
    c.File = c.Folder + "/drives.ini";
  }
  struct stat st;
  FileVersion folder;
  if (c.Valid && !c.Version.Present) {
    if (::stat(c.Folder.c_str(), &st) == 0) folder = FolderVersionOf(st);
    if (folder.Present && folder == c.FolderVersion) return c.Drives;
  }
  const FileVersion now = ::stat(c.File.c_str(), &st) == 0 ? VersionOf(st) : FileVersion();
  // The folder's version stands for the file only when it was taken before the file was
  // found missing, and nothing of the file's name is there (a link to nowhere stays).
  c.FolderVersion = !now.Present && ::lstat(c.File.c_str(), &st) != 0 ? folder : FileVersion();
  if (c.Valid && c.Version == now) return c.Drives;
  c.Drives.clear();
  c.Version = now;
  c.Valid = true;
  if (now.Present) {
    std::ifstream in(c.File, std::ios::binary);
    if (in) c.Drives = ParseDriveConfig(c.Folder, in);
  }
  return c.Drives;
}

// "\name\name...": rooted, names of plain ASCII without control characters, no empty
// name and none that ends in a dot or a blank ("." and ".." included), no trailing
// separator. Such a path splits into its names as written.
bool IsPlainRootedPath(std::string_view rest) {
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) return false;
  char prev = rest[0];
  for (size_t i = 1; i < rest.size(); ++i) {
    const char c = rest[i];
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x80) return false;
    if ((c == '\\' || c == '/') && (prev == '\\' || prev == '/' || prev == '.' || prev == ' '))
      return false;
    prev = c;
  }
  return !(prev == '\\' || prev == '/' || prev == '.' || prev == ' ');
}

// Splits on "\" and "/"; drops empty parts and ".", resolves ".." without climbing
// above the first part.
std::vector<std::string> SplitComponents(std::string_view rest) {
  std::vector<std::string> parts;
  std::string cur;
  auto flush = [&] {
    // Windows ignores trailing dots and blanks of a name.
    if (cur != "." && cur != "..")
      while (!cur.empty() && (cur.back() == '.' || cur.back() == ' '))
        cur.pop_back();
    if (cur == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!cur.empty() && cur != ".") {
      parts.push_back(cur);
    }
    cur.clear();
  };
  for (char c : rest) {
    if (c == '\\' || c == '/')
      flush();
    else
      cur.push_back(c);
  }
  flush();
  return parts;
}

// Folded names of the entries of folders this process listed or created, so that
// creating many files in one folder does not read the whole folder again for every
// new name. An index is trusted while the folder's identity and change time are what
// they were when the index was made or last updated by our own changes: every change
// of a folder's entries, also by another process, gives the folder a new change time
// (exact on hosts that hand out fine-grained times once somebody has looked, which
// every check here does).
struct FolderIndex {
  FileVersion Folder;
  std::unordered_map<std::string, std::string> Names; // folded ANSI name -> host name
};

constexpr size_t kMaxIndexedFolders = 256;
constexpr size_t kMaxPath = 260; // MAX_PATH, the terminating zero included

// Looked up by a part of a longer path as well, without copying it out.
struct PathHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using FolderIndexes = std::unordered_map<std::string, FolderIndex, PathHash, std::equal_to<>>;

FolderIndexes& Indexes() {
  static FolderIndexes indexes;
  return indexes;
}

// `known` is the folder's stat when the caller has just taken it.
FolderIndex* IndexOf(const std::string& dir, bool rebuild, const struct stat* known) {
  static const std::string kRoot = "/";
  const std::string& path = dir.empty() ? kRoot : dir;
  struct stat st;
  if (known)
    st = *known;
  else if (::stat(path.c_str(), &st) != 0)
    return nullptr;
  if (!S_ISDIR(st.st_mode)) return nullptr;
  auto& indexes = Indexes();
  auto it = indexes.find(path);
  if (it != indexes.end() && !rebuild && it->second.Folder == FolderVersionOf(st))
    return &it->second;
  DIR* d = ::opendir(path.c_str());
  if (!d) return nullptr;
  if (it == indexes.end()) {
    if (indexes.size() >= kMaxIndexedFolders) indexes.clear();
    it = indexes.emplace(path, FolderIndex()).first;
  }
  FolderIndex& index = it->second;
  index.Names.clear();
  // Taken before the listing: a change during it makes the next check read again.
  index.Folder = FolderVersionOf(st);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    index.Names.emplace(posix::FoldName(posix::HostNameToAnsi(name)), name);
  }
  ::closedir(d);
  return &index;
}

// The existing entry of folder `dir` whose name matches `ansi` regardless of case.
// `spelledMissing`: the name as spelled is already known not to exist; `dirStat` is the
// folder's stat when the caller has it. `found` receives the entry's lstat.
bool LookupEntry(const std::string& dir, const std::string& ansi, std::string& hostName,
                 struct stat& found, bool spelledMissing = false,
                 const struct stat* dirStat = nullptr) {
  if (!spelledMissing) {
    std::string direct = posix::AnsiToHostName(ansi);
    if (::lstat((dir + "/" + direct).c_str(), &found) == 0) {
      hostName = std::move(direct);
      return true;
    }
  }
  const std::string want = posix::FoldName(ansi);
  for (bool rebuild : {false, true}) {
    FolderIndex* index = IndexOf(dir, rebuild, rebuild ? nullptr : dirStat);
    if (!index) return false;
    const auto it = index->Names.find(want);
    if (it == index->Names.end()) return false;
    if (::lstat((dir + "/" + it->second).c_str(), &found) == 0) {
      hostName = it->second;
      return true;
    }
  }
  return false;
}

// A host path's folder and last name, views into the path ("/" for the root's folder).
std::pair<std::string_view, std::string_view> SplitHost(const std::string& hostPath) {
  size_t end = hostPath.size();
  while (end > 1 && hostPath[end - 1] == '/')
    --end;
  const std::string_view path(hostPath.data(), end);
  const size_t slash = end > 0 ? path.rfind('/', end - 1) : std::string_view::npos;
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {slash == 0 ? std::string_view("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Our own new entry: keep the folder's index current instead of reading it again. The
// index was checked against the folder when the new name was looked up (and missed)
// just before, so only that name and the folder's new version need recording.
void UpdateIndex(const std::string& hostPath, bool added) {
  const auto [dir, name] = SplitHost(hostPath);
  auto& indexes = Indexes();
  const auto it = indexes.find(dir);
  if (it == indexes.end()) return;
  // A removed name may have hidden another that folds the same: read the folder again.
  struct stat st;
  if (!added || ::stat(it->first.c_str(), &st) != 0) {
    indexes.erase(it);
    return;
  }
  std::string hostName(name);
  it->second.Names.emplace(posix::FoldName(posix::HostNameToAnsi(hostName)), std::move(hostName));
  it->second.Folder = FolderVersionOf(st);
}

std::string HostCurrentDir() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? std::string("/") : p.string();
}

} // namespace

std::string MachineRoot() {
  MachineState& st = State();
  if (!st.Known) {
    const char* env = std::getenv("TESSALY_MACHINE");
    std::string root = (env && *env) ? std::string(env) : DefaultRoot();
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(root), ec);
    if (!ec) root = abs.lexically_normal().string();
    while (root.size() > 1 && root.back() == '/')
      root.pop_back();
    fs::create_directories(root, ec);
    st.Root = root;
    st.Known = true;
  }
  return st.Root;
}

void ResetMachine() {
  State() = MachineState();
  Indexes().clear();
  DriveCache() = DriveConfigCache();
  CallMachineResetHandlers();
}

bool FindDrive(char letter, TDriveInfo& out) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'Z') return false;
  TDriveInfo info;
  info.Letter = letter;
  bool known = false;
  if (letter == 'C') {
    info.HostRoot = DriveCRoot();
    info.DriveType = DRIVE_FIXED;
    known = true;
  } else if (letter == 'Z') {
    info.HostRoot = "/";
    info.DriveType = DRIVE_FIXED;
    known = true;
  }
  for (const ConfiguredDrive& d : ReadDriveConfig()) {
    if (d.Info.Letter != letter) continue;
    if (known) {
      info.Label = d.Info.Label; // only the label of C: and Z: is configurable
    } else if (d.HasPath) {
      info = d.Info;
      known = true;
    }
  }
  if (known) out = info;
  return known;
}

std::string HostPath(const std::string& windowsPath) {
  posix::THostLookup found;
  posix::ResolveHostPath(windowsPath, found);
  return found.Host;
}

namespace posix {

bool ResolveHostPath(const std::string& windowsPath, THostLookup& out) {
  out.Host.clear();
  out.Exists = false;
  const std::string& p = windowsPath;
  // The ANSI functions of Windows take no name of MAX_PATH characters or more, as given
  // (separators and dots included) or as a full path (below).
  if (p.empty() || p.size() >= kMaxPath) return false;
  char drive = 0;
  std::string restStore; // when the rest is made rather than a part of the path
  std::string_view rest;
  const bool hasDrive =
      p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
  const bool rooted = [&] {
    const size_t at = hasDrive ? 2 : 0;
    return at < p.size() && (p[at] == '\\' || p[at] == '/');
  }();
  if (!hasDrive && p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && (p[1] == '\\' || p[1] == '/'))
    return false; // network and device paths are not part of the machine
  if (hasDrive && rooted) {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    rest = std::string_view(p).substr(2);
  } else {
    // Relative, drive-relative or rooted on the current drive: resolve against the
    // current folder's Windows form.
    const std::string cwd = WindowsPath(HostCurrentDir());
    const char cwdDrive = cwd.empty() ? 'Z' : cwd[0];
    if (hasDrive) {
      drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
      restStore = (drive == cwdDrive ? cwd.substr(2) + "\\" : std::string("\\")) + p.substr(2);
      rest = restStore;
    } else if (rooted) {
      drive = cwdDrive;
      rest = p;
    } else {
      drive = cwdDrive;
      restStore = cwd.substr(2) + "\\" + p;
      rest = restStore;
    }
  }
  // C: and Z: are fixed, so the drive file is read only for other drives.
  TDriveInfo info;
  std::string_view driveRoot = "/";
  if (drive == 'C') {
    driveRoot = DriveCRoot();
  } else if (drive != 'Z') {
    if (!FindDrive(drive, info)) return false;
    driveRoot = info.HostRoot;
  }
  // A plain path (the usual kind) needs no splitting into names to be looked at whole.
  const bool plain = IsPlainRootedPath(rest);
  std::vector<std::string> parts;
  if (plain) {
    // The ANSI functions of Windows refuse a full path of MAX_PATH characters or more.
    if (2 + rest.size() >= kMaxPath) return false; // "X:" and the rest
  } else {
    parts = SplitComponents(rest);
    size_t fullLength = 3; // "X:\"
    for (const std::string& part : parts)
      fullLength += part.size() + 1;
    if (fullLength - (parts.empty() ? 0 : 1) >= kMaxPath) return false;
  }
  std::string host(driveRoot == "/" ? std::string_view() : driveRoot);
  // Most paths are spelled as they exist: one look at the whole path (or, for a new
  // name, at its folder) spares the lookup of every component.
  size_t known = 0;
  bool lastMissing = false; // the last part, as spelled, is known not to exist
  struct stat folderStat;
  bool haveFolderStat = false;
  if (plain || !parts.empty()) {
    std::string exact;
    exact.reserve(host.size() + rest.size() + 1);
    exact = host;
    size_t folderEnd = 0, count = 0;
    if (plain) {
      const size_t base = exact.size();
      exact.append(rest);
      for (size_t i = base; i < exact.size(); ++i) {
        if (exact[i] == '\\' || exact[i] == '/') {
          exact[i] = '/';
          folderEnd = i;
          ++count;
        }
      }
    } else {
      for (const std::string& part : parts) {
        folderEnd = exact.size();
        exact.push_back('/');
        exact.append(AnsiToHostName(part));
      }
      count = parts.size();
    }
    // A new name in a folder whose current listing this process keeps: the listing says
    // it is not there, without a look at the name (a miss costs the host more than a
    // hit). A name the listing has is looked at as below, so that names which fold
    // alike resolve as they always have.
    if (plain && count >= 2) {
      const auto it = Indexes().find(std::string_view(exact.data(), folderEnd));
      if (it != Indexes().end() && ::stat(it->first.c_str(), &folderStat) == 0) {
        haveFolderStat = true;
        if (S_ISDIR(folderStat.st_mode) && it->second.Folder == FolderVersionOf(folderStat) &&
            it->second.Names.count(FoldName(std::string_view(exact).substr(folderEnd + 1))) == 0) {
          out.Host = std::move(exact);
          return true;
        }
      }
    }
    if (posix::LStatWithIdentity(exact.c_str(), out.St, out.Identity)) {
      out.Exists = true;
      if (plain) { // no trailing separator either: the path is complete
        out.Host = std::move(exact);
        return true;
      }
      host = std::move(exact);
      known = count;
    } else {
      // From here on the names are looked up one by one. Of a plain path whose folder
      // exists only the last name is left to look up: it alone is split off.
      std::string lastName = plain ? exact.substr(folderEnd + 1) : std::string();
      exact.resize(folderEnd);
      if (count == 1) {
        lastMissing = true;
        if (plain) parts.assign(1, std::move(lastName));
      } else if ((haveFolderStat || ::stat(exact.c_str(), &folderStat) == 0) &&
                 S_ISDIR(folderStat.st_mode)) {
        host = std::move(exact);
        lastMissing = haveFolderStat = true;
        if (plain) {
          parts.assign(1, std::move(lastName));
        } else {
          known = count - 1;
        }
      } else {
        haveFolderStat = false;
        if (plain) parts = SplitComponents(rest);
      }
    }
  }
  bool lookup = true;
  for (size_t i = known; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    std::string name;
    if (!lookup || !LookupEntry(host, part, name, out.St, last && lastMissing,
                                last && haveFolderStat ? &folderStat : nullptr)) {
      lookup = false; // nothing exists below a missing folder
      name = AnsiToHostName(part);
    } else if (last) {
      // Found under another spelling: its identity too.
      out.Exists = posix::LStatWithIdentity((host + "/" + name).c_str(), out.St, out.Identity);
    }
    host.push_back('/');
    host.append(name);
  }
  if (parts.empty())
    out.Exists = posix::LStatWithIdentity(host.empty() ? "/" : host.c_str(), out.St, out.Identity);
  if (host.empty()) host.push_back('/');
  // Keep a trailing separator: callers form folder names with it.
  const char last = p.back();
  if ((last == '\\' || last == '/') && host.back() != '/') host.push_back('/');
  out.Host = std::move(host);
  return true;
}

} // namespace posix

std::string WindowsPath(const std::string& hostPath) {
  if (hostPath.empty()) return std::string();
  const bool trailing = hostPath.size() > 1 && hostPath.back() == '/';
  if (hostPath[0] != '/') {
    std::string out;
    std::string cur;
    for (char c : hostPath + "/") {
      if (c == '/') {
        if (!cur.empty()) {
          if (!out.empty()) out.push_back('\\');
          out.append(posix::HostNameToAnsi(cur));
        }
        cur.clear();
      } else {
        cur.push_back(c);
      }
    }
    if (trailing) out += "\\";
    return out;
  }
  std::string norm = fs::path(hostPath).lexically_normal().string();
  while (norm.size() > 1 && norm.back() == '/')
    norm.pop_back();

  // The drive whose root holds the path, the deepest one winning.
  char drive = 'Z';
  std::string driveRoot = "/";
  auto consider = [&](char letter, const std::string& root) {
    if (root.empty() || root == "/") return;
    const bool inside =
        norm == root || (norm.size() > root.size() && norm.compare(0, root.size(), root) == 0 &&
                         norm[root.size()] == '/');
    if (inside && (driveRoot == "/" || root.size() > driveRoot.size())) {
      drive = letter;
      driveRoot = root;
    }
  };
  // A root reached through a symbolic link is matched in both spellings, since the
  // host reports the current folder resolved.
  auto considerBoth = [&](char letter, const std::string& root) {
    consider(letter, root);
    std::error_code ec;
    const std::string real = fs::weakly_canonical(fs::path(root), ec).string();
    if (!ec && real != root) consider(letter, real);
  };
  considerBoth('C', DriveCRoot());
  const std::vector<ConfiguredDrive> drives = ReadDriveConfig(); // considerBoth may reread
  for (const ConfiguredDrive& d : drives)
    if (d.HasPath && d.Info.Letter != 'C' && d.Info.Letter != 'Z')
      considerBoth(d.Info.Letter, d.Info.HostRoot);

  std::string out(1, drive);
  out += ":";
  const std::string rest = driveRoot == "/" ? norm : norm.substr(driveRoot.size());
  std::string cur;
  for (char c : rest + "/") {
    if (c == '/') {
      if (!cur.empty()) {
        out.push_back('\\');
        out.append(posix::HostNameToAnsi(cur));
      }
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (out.size() == 2 || trailing) out += "\\";
  return out;
}

namespace posix {

uint64_t FileIdentity(uint64_t ino, bool hasBirth, int64_t birthSec, uint32_t birthNsec) {
  uint64_t id = ino;
  if (hasBirth)
    id ^= (static_cast<uint64_t>(birthSec) * 1000000007u + birthNsec) * 0x9E3779B97F4A7C15u;
  return id;
}

namespace {

bool StatxWithIdentity(int dirfd, const char* path, int flags, struct stat& st,
                       uint64_t& identity) {
  struct statx sx;
  if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  st = {};
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = static_cast<ino_t>(sx.stx_ino);
  st.st_mode = sx.stx_mode;
  st.st_nlink = sx.stx_nlink;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
  st.st_size = static_cast<off_t>(sx.stx_size);
  st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
  st.st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
  st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
  st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
  identity = FileIdentity(sx.stx_ino, (sx.stx_mask & STATX_BTIME) != 0, sx.stx_btime.tv_sec,
                          sx.stx_btime.tv_nsec);
  return true;
}

} // namespace

bool LStatWithIdentity(const char* path, struct stat& st, uint64_t& identity) {
  return StatxWithIdentity(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, st, identity);
}

bool FStatWithIdentity(int fd, struct stat& st, uint64_t& identity) {
  return StatxWithIdentity(fd, "", AT_EMPTY_PATH, st, identity);
}

void NoteCreated(const std::string& hostPath) {
  UpdateIndex(hostPath, true);
}

void NoteRemoved(const std::string& hostPath) {
  UpdateIndex(hostPath, false);
}

namespace {

bool OnReadOnlyDrive(const std::vector<ConfiguredDrive>& drives, const std::string& hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') return false;
  std::string norm = fs::path(hostPath).lexically_normal().string();
  while (norm.size() > 1 && norm.back() == '/')
    norm.pop_back();
  size_t best = 0;
  bool readOnly = false;
  for (const ConfiguredDrive& d : drives) {
    const std::string& root = d.Info.HostRoot;
    if (!d.HasPath || d.Info.Letter == 'C' || d.Info.Letter == 'Z' || root.empty()) continue;
    const bool inside = root == "/" || norm == root ||
                        (norm.size() > root.size() && norm.compare(0, root.size(), root) == 0 &&
                         norm[root.size()] == '/');
    if (inside && root.size() > best) {
      best = root.size();
      readOnly = d.Info.ReadOnly;
    }
  }
  return readOnly;
}

} // namespace

bool IsOnReadOnlyDrive(const std::string& hostPath, const std::string& other) {
  const std::vector<ConfiguredDrive>& drives = ReadDriveConfig();
  bool anyReadOnly = false;
  for (const ConfiguredDrive& d : drives)
    anyReadOnly = anyReadOnly || (d.HasPath && d.Info.ReadOnly);
  if (!anyReadOnly) return false;
  return OnReadOnlyDrive(drives, hostPath) || OnReadOnlyDrive(drives, other);
}

namespace {

bool IsAscii(const std::string& s) {
  for (const char c : s)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}

} // namespace

std::string AnsiToHostName(const std::string& ansi) {
  if (IsAscii(ansi)) return ansi; // the same in both
  std::string out;
  out.reserve(ansi.size());
  for (char ch : ansi) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      out.push_back(ch);
      continue;
    }
    const uint32_t u = AnsiToWideChar(b);
    if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::string HostNameToAnsi(const std::string& host) {
  if (IsAscii(host)) return host;
  std::string out;
  out.reserve(host.size());
  for (size_t i = 0; i < host.size();) {
    const uint8_t b = static_cast<uint8_t>(host[i]);
    if (b < 0x80) {
      out.push_back(host[i++]);
      continue;
    }
    uint32_t u = 0;
    size_t len = 0;
    if ((b & 0xE0) == 0xC0) {
      u = b & 0x1F;
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      u = b & 0x0F;
      len = 3;
    } else {
      return host;
    }
    if (i + len > host.size()) return host;
    for (size_t k = 1; k < len; ++k) {
      const uint8_t c = static_cast<uint8_t>(host[i + k]);
      if ((c & 0xC0) != 0x80) return host;
      u = (u << 6) | (c & 0x3F);
    }
    if ((len == 2 && u < 0x80) || (len == 3 && u < 0x800)) return host; // overlong
    const int32_t mapped = ExactAnsiChar(u);
    if (mapped < 0) return host;
    out.push_back(static_cast<char>(mapped));
    i += len;
  }
  return out;
}

std::string FoldName(std::string_view ansi) {
  std::string out(ansi);
  for (char& ch : out) {
    const uint8_t b = static_cast<uint8_t>(ch);
    uint8_t f = b;
    if (b >= 'a' && b <= 'z')
      f = static_cast<uint8_t>(b - 32);
    else if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
      f = static_cast<uint8_t>(b - 32);
    else if (b == 0x9A || b == 0x9C || b == 0x9E)
      f = static_cast<uint8_t>(b - 16);
    else if (b == 0xFF)
      f = 0x9F;
    ch = static_cast<char>(f);
  }
  return out;
}

} // namespace posix
} // namespace sys
