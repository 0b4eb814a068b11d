// File-system services of the emulated machine: files and folders on host paths,
// Windows attributes (read-only is the owner's write permission; hidden, system and
// archive live in an attribute store in the machine root), local last-write times,
// drives and volume labels.
#include "platform/sys/FileSystem.h"

#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"
#include "platform/sys/posix/MachineInternal.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace sys::posix {
namespace {

constexpr uint32_t kStoredFileBits =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr uint32_t kStoredDirBits = kStoredFileBits | FILE_ATTRIBUTE_READONLY;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;

// The store is a text file, one line per change for a path whose attributes differ from
// the defaults: "<attributes hex> <identity> <host path>", the last line for a path
// winning; "- 0 <host path>" forgets a path. The identity (inode and birth time) keeps a
// later file of the same name from inheriting a deleted file's attributes, even when the
// host hands out the same inode again. Changes are appended as whole lines, gathered in
// batches: extracting thousands of files costs no more per file than extracting a few.
// A batch is written when it grows large, before another program is started, when the
// machine is reset and when the process ends. When the file holds many more lines than
// paths it is rewritten whole and renamed into place. A line cut short by a crash has no
// line end and is ignored. Other processes notice any change by the file's identity,
// size or times and reload; a change of theirs seen before our batch is written is
// merged with it, and the merged store is rewritten whole.
struct StoreEntry {
  uint32_t Attrs;
  uint64_t Ino;
};

struct FileState {
  uint64_t Ino = 0;
  int64_t Size = -1;
  int64_t MTime = 0;
  int64_t CTime = 0;
  bool operator==(const FileState&) const = default;
};

struct AttributeStore {
  bool Loaded = false;
  std::string File;
  FileState State;      // the file as last read or written by us
  size_t FileLines = 0; // lines in the file and the batch, live or superseded
  bool Torn = false;    // the file ends in a line without line end
  std::string Batch;    // whole lines not yet written
  std::map<std::string, StoreEntry> Entries;
};

constexpr size_t kBatchBytes = 32768;

FileState StateOf(const std::string& file) {
  struct stat st;
  FileState f;
  if (::stat(file.c_str(), &st) != 0) return f;
  f.Ino = static_cast<uint64_t>(st.st_ino);
  f.Size = static_cast<int64_t>(st.st_size);
  f.MTime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  f.CTime = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return f;
}

void ApplyLine(AttributeStore& s, const std::string& line) {
  if (line.compare(0, 4, "- 0 ") == 0) {
    s.Entries.erase(line.substr(4));
    return;
  }
  unsigned attrs = 0;
  unsigned long long inode = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "%x %llu %n", &attrs, &inode, &used) < 2 || used <= 0) return;
  s.Entries[line.substr(static_cast<size_t>(used))] = {attrs, inode};
}

void Save(AttributeStore& s) {
  const std::string tmp = s.File + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const auto& [path, e] : s.Entries)
      out << std::hex << e.Attrs << std::dec << ' ' << e.Ino << ' ' << path << '\n';
    if (!out) return;
  }
  if (::rename(tmp.c_str(), s.File.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return;
  }
  s.Batch.clear();
  s.FileLines = s.Entries.size();
  s.Torn = false;
  s.State = StateOf(s.File);
}

// Reads the file again when somebody else changed it; our unwritten batch goes on top.
AttributeStore& Refreshed(AttributeStore& s) {
  const FileState now = StateOf(s.File);
  if (s.Loaded && s.State == now) return s;
  const std::string batch = std::move(s.Batch);
  s.Batch.clear();
  s.Entries.clear();
  s.State = now;
  s.Loaded = true;
  s.FileLines = 0;
  s.Torn = false;
  std::ifstream in(s.File, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) { // no line end: cut short while being written
      s.Torn = true;
      break;
    }
    ++s.FileLines;
    ApplyLine(s, line);
  }
  if (!batch.empty()) {
    std::istringstream lines(batch);
    while (std::getline(lines, line))
      ApplyLine(s, line);
    Save(s);
  }
  return s;
}

void WriteBatch(AttributeStore& s) {
  if (s.Batch.empty()) return;
  if (!(StateOf(s.File) == s.State)) {
    Refreshed(s); // merges and rewrites
    return;
  }
  const int fd = ::open(s.File.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return; // kept for the next try
  const ssize_t n = ::write(fd, s.Batch.data(), s.Batch.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(s.Batch.size())) {
    Save(s); // a torn line has no line end; rewrite so the store stays whole
    return;
  }
  s.Batch.clear();
  s.State = StateOf(s.File);
}

AttributeStore& Store() {
  static AttributeStore store;
  // Declared after the store, so it runs first at the end of the process.
  static struct TFlushAtExit {
    ~TFlushAtExit() {
      try {
        WriteBatch(Store());
      } catch (...) {
        // Nothing can report it any more.
      }
    }
  } flushAtExit;
  static bool registered = false;
  if (!registered) {
    AddMachineResetHandler([] {
      WriteBatch(Store());
      Store() = AttributeStore();
    });
    registered = true;
  }
  return store;
}

// The store of the current machine, loaded once, not checked for changes by others.
// A new machine root comes only with a machine reset, which empties the store.
AttributeStore& Current() {
  AttributeStore& s = Store();
  if (s.File.empty()) s.File = MachineRoot() + "/attributes.txt";
  if (!s.Loaded) Refreshed(s);
  return s;
}

AttributeStore& Refreshed() {
  return Refreshed(Current());
}

uint64_t IdentityOf(const std::string& hostPath, const struct stat& st) {
  struct statx sx;
  if (::statx(AT_FDCWD, hostPath.c_str(), 0, STATX_INO | STATX_BTIME, &sx) == 0)
    return FileIdentity(static_cast<uint64_t>(st.st_ino), (sx.stx_mask & STATX_BTIME) != 0,
                        sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  return FileIdentity(static_cast<uint64_t>(st.st_ino), false, 0, 0);
}

// Host paths from the name lookup are normal already; only others need the work.
bool IsNormalHostPath(const std::string& p) {
  if (p.empty() || p[0] != '/' || (p.size() > 1 && p.back() == '/')) return false;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i] != '/') continue;
    if (p[i + 1] == '/') return false;
    if (p[i + 1] == '.' && (i + 2 == p.size() || p[i + 2] == '/' ||
                            (p[i + 2] == '.' && (i + 3 == p.size() || p[i + 3] == '/'))))
      return false;
  }
  return true;
}

// The store's key of a host path: the path itself when it is normal already, else its
// normal form, made in `scratch`.
const std::string& KeyOf(const std::string& hostPath, std::string& scratch) {
  if (IsNormalHostPath(hostPath)) return hostPath;
  scratch = fs::path(hostPath).lexically_normal().string();
  while (scratch.size() > 1 && scratch.back() == '/')
    scratch.pop_back();
  return scratch;
}

std::string KeyOf(const std::string& hostPath) {
  std::string scratch;
  return KeyOf(hostPath, scratch);
}

// Records one change: a line added to the batch, or the whole store rewritten when
// superseded lines have piled up.
void Record(AttributeStore& s, const std::string& key, const StoreEntry* entry) {
  // "attrs-in-hex identity key" or "- 0 key"
  if (entry) {
    char head[48];
    char* end = std::to_chars(head, head + sizeof head, entry->Attrs, 16).ptr;
    *end++ = ' ';
    end = std::to_chars(end, head + sizeof head, static_cast<unsigned long long>(entry->Ino)).ptr;
    *end++ = ' ';
    s.Batch.append(head, static_cast<size_t>(end - head));
  } else {
    s.Batch.append("- 0 ");
  }
  s.Batch.append(key).push_back('\n');
  ++s.FileLines;
  auto crowded = [&s] { return s.Torn || s.FileLines > 2 * s.Entries.size() + 256; };
  if (crowded()) {
    Refreshed(s); // another process's changes first (merging rewrites the store)
    if (!s.Batch.empty() || crowded()) Save(s);
    return;
  }
  if (s.Batch.size() >= kBatchBytes) WriteBatch(s);
}

// A change is recorded without looking at the store file first: the line goes on top of
// whatever another process wrote meanwhile, which is merged when the batch is written
// (or the store compacted). So the change is recorded even when the store already holds
// it as far as this process knows.
void StoreAttributes(const std::string& hostPath, const struct stat& st, uint32_t attrs, bool keep,
                     const uint64_t* identity) {
  std::string scratch;
  const std::string& key = KeyOf(hostPath, scratch);
  if (key.find('\n') != std::string::npos) return;
  AttributeStore& s = Current();
  if (!keep) {
    s.Entries.erase(key);
    Record(s, key, nullptr);
  } else {
    const StoreEntry e{attrs, identity ? *identity : IdentityOf(hostPath, st)};
    s.Entries.insert_or_assign(key, e);
    Record(s, key, &e);
  }
}

// The entry a Windows path names, followed through a final symbolic link as stat()
// follows it, using what the path's resolution already learnt. False with errno set
// when there is none; `host` is empty for a path the machine cannot hold.
bool StatPath(const std::string& path, std::string& host, struct stat& st,
              uint64_t* identity = nullptr, bool* haveIdentity = nullptr) {
  THostLookup found;
  ResolveHostPath(path, found);
  host = std::move(found.Host);
  if (haveIdentity) *haveIdentity = false;
  if (host.empty()) {
    errno = ENOENT;
    return false;
  }
  // A trailing separator names a folder only.
  const bool trailing =
      host.size() > 1 && host.back() == '/' && !(found.Exists && S_ISDIR(found.St.st_mode));
  if (found.Exists && !trailing && !S_ISLNK(found.St.st_mode)) {
    st = found.St;
    if (identity) *identity = found.Identity;
    if (haveIdentity) *haveIdentity = true;
    return true;
  }
  if (!found.Exists && !trailing) {
    errno = ENOENT;
    return false;
  }
  return ::stat(host.c_str(), &st) == 0;
}

bool IsRegularPath(const std::string& path, std::string& host, struct stat& st) {
  return StatPath(path, host, st) && S_ISREG(st.st_mode);
}

// "X:", "X:\" or "X:/" (or empty for the current drive) to a drive letter; 0 otherwise.
char DriveOfRoot(const std::string& rootPath) {
  std::string r = rootPath;
  if (r.empty()) r = GetCurrentDir();
  const bool shape = r.size() >= 2 && r.size() <= 3 && r[1] == ':' &&
                     std::isalpha(static_cast<unsigned char>(r[0])) &&
                     (r.size() == 2 || r[2] == '\\' || r[2] == '/');
  if (!shape && !rootPath.empty()) return 0;
  if (r.size() < 2 || r[1] != ':') return 0;
  return static_cast<char>(std::toupper(static_cast<unsigned char>(r[0])));
}

bool CopyContents(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return false;
  }
  static thread_local char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ssize_t done = 0;
    while (done < n) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

} // namespace

void FlushAttributeChanges() {
  WriteBatch(Store());
}

uint32_t LoadAttributes(const std::string& hostPath, const struct stat& st,
                        const uint64_t* identity) {
  AttributeStore& s = Refreshed();
  std::string scratch;
  const auto it = s.Entries.find(KeyOf(hostPath, scratch));
  if (it == s.Entries.end()) return kNoEntry;
  if (it->second.Ino != (identity ? *identity : IdentityOf(hostPath, st))) return kNoEntry;
  return it->second.Attrs;
}

namespace {

// Calls `visit` for the entry of `key` and those below it, which sort together after it.
template <class TVisit>
void ForEachEntryAt(const AttributeStore& s, const std::string& key, TVisit visit) {
  for (auto it = s.Entries.lower_bound(key); it != s.Entries.end(); ++it) {
    const std::string& path = it->first;
    if (path.compare(0, key.size(), key) != 0) break;
    if (path.size() == key.size() || path[key.size()] == '/') visit(path, it->second);
  }
}

} // namespace

// Forgetting is recorded like any change, as lines of the batch: rewriting the whole store
// for each deleted file made placing thousands of files cost time in the square of their
// number.
void ForgetAttributes(const std::string& hostPath) {
  const std::string key = KeyOf(hostPath);
  AttributeStore& s = Refreshed();
  std::vector<std::string> gone;
  ForEachEntryAt(s, key, [&](const std::string& path, const StoreEntry&) { gone.push_back(path); });
  for (const std::string& path : gone) {
    s.Entries.erase(path);
    Record(s, path, nullptr);
  }
}

void MoveAttributes(const std::string& fromHost, const std::string& toHost, const struct stat& st) {
  const std::string from = KeyOf(fromHost), to = KeyOf(toHost);
  AttributeStore& s = Refreshed();
  std::vector<std::pair<std::string, StoreEntry>> moved;
  ForEachEntryAt(s, from, [&](const std::string& path, const StoreEntry& entry) {
    moved.emplace_back(path, entry);
  });
  if (moved.empty()) return;
  for (const auto& [path, entry] : moved) {
    s.Entries.erase(path);
    Record(s, path, nullptr);
  }
  if (s.Entries.erase(to) != 0) Record(s, to, nullptr);
  for (auto& [path, entry] : moved) {
    const std::string key = to + path.substr(from.size());
    // The moved entry itself is known by its identity after the move.
    if (key == to) entry.Ino = IdentityOf(toHost, st);
    s.Entries[key] = entry;
    Record(s, key, &entry);
  }
}

TDateTime HostTimeToDateTime(const struct timespec& ts) {
  struct tm tm {};
  const time_t t = ts.tv_sec;
  if (!::localtime_r(&t, &tm)) return 0;
  TDateTime d = 0, tod = 0;
  if (!TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, d)) return 0;
  const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  TryEncodeTime(tm.tm_hour, tm.tm_min, sec, static_cast<int>(ts.tv_nsec / 1000000), tod);
  return d + tod;
}

static bool DosDateTimeToHostTimeUncached(int32_t dosDateTime, struct timespec& out) {
  TDateTime check;
  if (!TryFileDateToDateTime(dosDateTime, check)) return false;
  const uint32_t v = static_cast<uint32_t>(dosDateTime);
  struct tm tm {};
  tm.tm_year = static_cast<int>(v >> 25) + 80;
  tm.tm_mon = static_cast<int>((v >> 21) & 15) - 1;
  tm.tm_mday = static_cast<int>((v >> 16) & 31);
  tm.tm_hour = static_cast<int>((v >> 11) & 31);
  tm.tm_min = static_cast<int>((v >> 5) & 63);
  tm.tm_sec = static_cast<int>(v & 31) * 2;
  // mktime() would look at the host's zone file again on every call (one system call per
  // extracted file): take the zone's offset from localtime_r() instead, which keeps the
  // zone it loaded. Two rounds settle a date near a change of daylight saving time.
  const time_t asUtc = ::timegm(&tm);
  if (asUtc == static_cast<time_t>(-1)) return false;
  time_t t = asUtc;
  for (int round = 0; round < 2; ++round) {
    struct tm local {};
    if (!::localtime_r(&t, &local)) return false;
    t = asUtc - local.tm_gmtoff;
  }
  out.tv_sec = t;
  out.tv_nsec = 0;
  return true;
}

bool DosDateTimeToHostTime(int32_t dosDateTime, struct timespec& out) {
  // The files of one archive mostly share a handful of dates: the last one is kept.
  thread_local int32_t lastDate = 0;
  thread_local struct timespec lastTime {};
  thread_local bool haveLast = false;
  if (haveLast && dosDateTime == lastDate) {
    out = lastTime;
    return true;
  }
  if (!DosDateTimeToHostTimeUncached(dosDateTime, out)) return false;
  lastDate = dosDateTime;
  lastTime = out;
  haveLast = true;
  return true;
}

int32_t HostTimeToDosDateTime(const struct timespec& ts) {
  return DateTimeToFileDate(HostTimeToDateTime(ts));
}

} // namespace sys::posix

namespace sys {

using namespace sys::posix;

namespace {

// Win32 error codes the file services report besides those of LastError.h.
constexpr uint32_t kNotSameDevice = 17; // ERROR_NOT_SAME_DEVICE
constexpr uint32_t kWriteProtect = 19;
constexpr uint32_t kNotReady = 21;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kFileExists = 80;
constexpr uint32_t kDiskFull = 112;
constexpr uint32_t kDirNotEmpty = 145;
constexpr uint32_t kAlreadyExists = 183;

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

bool Succeed() {
  SetLastError(ERROR_SUCCESS);
  return true;
}

// "Not found" is about the file when its folder exists, else about the path.
uint32_t MissingError(const std::string& host) {
  if (host.empty()) return ERROR_PATH_NOT_FOUND;
  std::string parent = host;
  while (parent.size() > 1 && parent.back() == '/')
    parent.pop_back();
  parent = parent.substr(0, parent.find_last_of('/') + 1);
  struct stat st;
  return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                 : ERROR_PATH_NOT_FOUND;
}

bool FailErrno(int e, const std::string& host) {
  switch (e) {
  case ENOENT:
    return Fail(MissingError(host));
  case ENOTDIR:
  case ENAMETOOLONG:
    return Fail(ERROR_PATH_NOT_FOUND);
  case EEXIST:
    return Fail(kAlreadyExists);
  case ENOTEMPTY:
    return Fail(kDirNotEmpty);
  case ENOSPC:
    return Fail(kDiskFull);
  case EROFS:
    return Fail(kWriteProtect);
  default:
    return Fail(ERROR_ACCESS_DENIED);
  }
}

// Writes are refused on a write-protected drive before the host is asked.
bool WriteProtected(const std::string& host) {
  return IsOnReadOnlyDrive(host);
}

} // namespace

bool FileExists(const std::string& path) {
  std::string host;
  struct stat st;
  return IsRegularPath(path, host, st);
}

bool DirectoryExists(const std::string& path) {
  std::string host;
  struct stat st;
  return StatPath(path, host, st) && S_ISDIR(st.st_mode);
}

bool CreateDirectoryA(const std::string& path) {
  // Windows allows a colon only after the drive letter (C:\D:\Apps cannot be made).
  if (path.find(':', 2) != std::string::npos) return Fail(ERROR_INVALID_NAME);
  const std::string host = HostPath(path);
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (WriteProtected(host)) return Fail(kWriteProtect);
  if (::mkdir(host.c_str(), 0777) != 0) return FailErrno(errno, host);
  NoteCreated(host);
  return Succeed();
}

bool RemoveDirectoryA(const std::string& path) {
  const std::string host = HostPath(path);
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (WriteProtected(host)) return Fail(kWriteProtect);
  if (::rmdir(host.c_str()) != 0) return FailErrno(errno, host);
  NoteRemoved(host);
  ForgetAttributes(host);
  return Succeed();
}

bool DeleteFileA(const std::string& path) {
  THostLookup found;
  ResolveHostPath(path, found);
  const std::string& host = found.Host;
  struct stat st;
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (found.Exists && host.back() != '/')
    st = found.St;
  else if (::lstat(host.c_str(), &st) != 0)
    return FailErrno(errno, host);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (WriteProtected(host)) return Fail(kWriteProtect);
  if (S_ISREG(st.st_mode) && IsReadOnlyMode(st)) return Fail(ERROR_ACCESS_DENIED);
  if (S_ISREG(st.st_mode) && IsFileOpen(st.st_dev, st.st_ino)) return Fail(kSharingViolation);
  if (::unlink(host.c_str()) != 0) return FailErrno(errno, host);
  NoteRemoved(host);
  ForgetAttributes(host);
  return Succeed();
}

bool CopyFileA(const std::string& from, const std::string& to, bool failIfExists) {
  const std::string src = HostPath(from), dst = HostPath(to);
  struct stat ss, ds;
  if (src.empty() || dst.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (::stat(src.c_str(), &ss) != 0) return FailErrno(errno, src);
  if (!S_ISREG(ss.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!ShareAllows(ss.st_dev, ss.st_ino, 1, 1)) return Fail(kSharingViolation);
  if (WriteProtected(dst)) return Fail(kWriteProtect);
  const bool replacing = ::stat(dst.c_str(), &ds) == 0;
  if (replacing) {
    if (failIfExists) return Fail(kFileExists);
    if (!S_ISREG(ds.st_mode) || IsReadOnlyMode(ds)) return Fail(ERROR_ACCESS_DENIED);
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) return Fail(kSharingViolation);
    if (!ShareAllows(ds.st_dev, ds.st_ino, 2, 0)) return Fail(kSharingViolation);
  }
  const uint32_t attrs = GetFileAttributesA(from);
  if (!CopyContents(src, dst)) return FailErrno(errno, dst);
  if (!replacing) NoteCreated(dst);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = ss.st_mtim;
  ::utimensat(AT_FDCWD, dst.c_str(), times, 0);
  // The copy carries the source's attributes and is marked for backup.
  SetFileAttributesA(to, (attrs == INVALID_FILE_ATTRIBUTES ? 0 : attrs) | FILE_ATTRIBUTE_ARCHIVE);
  return Succeed();
}

bool MoveFileA(const std::string& from, const std::string& to) {
  const std::string src = HostPath(from);
  std::string dst = HostPath(to);
  struct stat ss, ds;
  if (src.empty() || dst.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (::lstat(src.c_str(), &ss) != 0) return FailErrno(errno, src);
  if (WriteProtected(src) || WriteProtected(dst)) return Fail(kWriteProtect);
  if (S_ISREG(ss.st_mode) && IsFileOpen(ss.st_dev, ss.st_ino)) return Fail(kSharingViolation);
  if (::lstat(dst.c_str(), &ds) == 0) {
    if (ds.st_dev != ss.st_dev || ds.st_ino != ss.st_ino) return Fail(kAlreadyExists);
    // The same entry under another spelling: a change of case keeps the new spelling.
    std::string name = to;
    for (char& c : name)
      if (c == '/') c = '\\';
    name = ExtractFileName(ExcludeTrailingBackslash(name));
    std::string parent = dst;
    while (parent.size() > 1 && parent.back() == '/')
      parent.pop_back();
    parent = parent.substr(0, parent.find_last_of('/') + 1);
    dst = parent + AnsiToHostName(name);
  }
  if (::rename(src.c_str(), dst.c_str()) == 0) {
    struct stat now;
    if (::lstat(dst.c_str(), &now) == 0) MoveAttributes(src, dst, now);
    NoteRemoved(src);
    NoteCreated(dst);
    return Succeed();
  }
  if (errno != EXDEV || !S_ISREG(ss.st_mode)) return FailErrno(errno, dst);
  // Another host file system: copy, then remove the original, as Windows does
  // between volumes.
  if (!CopyFileA(from, to, true)) return false;
  if (::unlink(src.c_str()) != 0) {
    const int e = errno;
    ::unlink(dst.c_str());
    NoteRemoved(dst);
    return FailErrno(e, src);
  }
  NoteRemoved(src);
  ForgetAttributes(src);
  return Succeed();
}

namespace {

// The permission bits of a file the process creates with mode 0666, as CopyFileA creates
// its copies; false when the host does not tell (umask() cannot be read without changing it).
bool NewFileMode(mode_t& mode) {
  static const int known = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.compare(0, 6, "Umask:") == 0)
        return static_cast<int>(std::strtol(line.c_str() + 6, nullptr, 8));
    return -1;
  }();
  if (known < 0) return false;
  mode = static_cast<mode_t>(0666 & ~known);
  return true;
}

} // namespace

bool MoveFileReplacingA(const std::string& from, const std::string& to) {
  const std::string src = HostPath(from), dst = HostPath(to);
  struct stat ss, ds;
  if (src.empty() || dst.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (::lstat(src.c_str(), &ss) != 0) return FailErrno(errno, src);
  if (!S_ISREG(ss.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (WriteProtected(src) || WriteProtected(dst)) return Fail(kWriteProtect);
  if (IsFileOpen(ss.st_dev, ss.st_ino)) return Fail(kSharingViolation);
  const bool replacing = ::lstat(dst.c_str(), &ds) == 0;
  if (replacing) {
    if (!S_ISREG(ds.st_mode) || IsReadOnlyMode(ds)) return Fail(ERROR_ACCESS_DENIED);
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) return Fail(kSharingViolation);
    if (IsFileOpen(ds.st_dev, ds.st_ino)) return Fail(kSharingViolation);
    if (ds.st_dev != ss.st_dev) return Fail(kNotSameDevice);
  }
  if (::rename(src.c_str(), dst.c_str()) != 0)
    return errno == EXDEV ? Fail(kNotSameDevice) : FailErrno(errno, dst);
  struct stat now;
  if (replacing) ForgetAttributes(dst);
  if (::lstat(dst.c_str(), &now) == 0) MoveAttributes(src, dst, now);
  NoteRemoved(src);
  if (!replacing) NoteCreated(dst);
  return Succeed();
}

bool MoveFileAsCopyA(const std::string& from, const std::string& to, bool* replaced) {
  // What the resolution of both names learnt is all that is asked of the host before the
  // rename: their lstat, and the drive file once for both.
  THostLookup source, target;
  if (!ResolveHostPath(from, source) || !ResolveHostPath(to, target)) return false;
  const std::string& src = source.Host;
  const std::string& dst = target.Host;
  if (src.back() == '/' || dst.back() == '/') return false;
  // Only where the copy and the deletion would both succeed and a renamed file cannot be
  // told from a copy: a plain file of one link, writable, not open, on writable drives.
  const struct stat& ss = source.St;
  if (!source.Exists || !S_ISREG(ss.st_mode) || ss.st_nlink != 1) return false;
  if (IsReadOnlyMode(ss) || IsFileOpen(ss.st_dev, ss.st_ino)) return false;
  if (IsOnReadOnlyDrive(src, dst)) return false;
  const bool replacing = target.Exists;
  const struct stat& ds = target.St;
  mode_t copyMode = 0;
  if (replacing) {
    if (!S_ISREG(ds.st_mode) || ds.st_nlink != 1 || IsReadOnlyMode(ds)) return false;
    if (ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) return false;
    if (IsFileOpen(ds.st_dev, ds.st_ino)) return false;
    copyMode = ds.st_mode & 07777; // a copy over a file keeps that file's permissions
  } else if (!NewFileMode(copyMode)) {
    return false;
  }
  if ((ss.st_mode & 07777) != copyMode) return false;
  const uint32_t stored = LoadAttributes(src, ss, &source.Identity);
  if (::rename(src.c_str(), dst.c_str()) != 0) return false; // another file system, say
  // The last access of a new copy is its making; a copy over a file leaves that file's.
  struct timespec times[2];
  if (replacing) {
    times[0] = ds.st_atim;
  } else {
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
  }
  times[1].tv_sec = 0;
  times[1].tv_nsec = UTIME_OMIT;
  ::utimensat(AT_FDCWD, dst.c_str(), times, 0);
  NoteRemoved(src);
  if (!replacing) NoteCreated(dst);
  // The copy carries the source's attributes and is marked for backup; its last-write
  // time is the source's, which the renamed file keeps, as it keeps its identity. The
  // store learns both changes as it learns any: the source's entry goes, the target's is
  // the copy's (none when only the archive bit is set).
  AttributeStore& store = Current();
  std::string scratch;
  const std::string& srcKey = KeyOf(src, scratch);
  if (store.Entries.erase(srcKey) != 0) Record(store, srcKey, nullptr);
  const uint32_t keep =
      ((stored == kNoEntry ? FILE_ATTRIBUTE_ARCHIVE : stored) & kStoredFileBits) |
      FILE_ATTRIBUTE_ARCHIVE;
  StoreAttributes(dst, ss, keep, keep != FILE_ATTRIBUTE_ARCHIVE, &source.Identity);
  if (replaced) *replaced = replacing;
  return Succeed();
}

namespace {

// The attributes of a regular file: read-only as the host's write permission (changed on
// the open file `fd` when there is one), the others in the attribute store.
bool SetRegularFileAttributes(const std::string& host, const struct stat& st,
                              const uint64_t* identity, uint32_t attributes, int fd) {
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  mode_t mode = st.st_mode & 07777;
  if (readOnly)
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else if (IsReadOnlyMode(st))
    mode |= S_IWUSR;
  if (mode != (st.st_mode & 07777) &&
      (fd >= 0 ? ::fchmod(fd, mode) : ::chmod(host.c_str(), mode)) != 0)
    return FailErrno(errno, host);
  const uint32_t keep = attributes & kStoredFileBits;
  // A chmod leaves the identity as it was.
  StoreAttributes(host, st, keep, keep != FILE_ATTRIBUTE_ARCHIVE, identity);
  return Succeed();
}

} // namespace

uint32_t GetFileAttributesA(const std::string& path) {
  std::string host;
  struct stat st;
  uint64_t identity = 0;
  bool haveIdentity = false;
  if (!StatPath(path, host, st, &identity, &haveIdentity)) {
    if (host.empty()) {
      Fail(ERROR_PATH_NOT_FOUND);
      return INVALID_FILE_ATTRIBUTES;
    }
    FailErrno(errno, host);
    return INVALID_FILE_ATTRIBUTES;
  }
  const uint32_t stored = LoadAttributes(host, st, haveIdentity ? &identity : nullptr);
  if (S_ISDIR(st.st_mode))
    return FILE_ATTRIBUTE_DIRECTORY | (stored == kNoEntry ? 0 : stored & kStoredDirBits);
  uint32_t attrs = stored == kNoEntry ? FILE_ATTRIBUTE_ARCHIVE : stored & kStoredFileBits;
  if (IsReadOnlyMode(st)) attrs |= FILE_ATTRIBUTE_READONLY;
  return attrs == 0 ? FILE_ATTRIBUTE_NORMAL : attrs;
}

bool SetFileAttributesA(const std::string& path, uint32_t attributes) {
  std::string host;
  struct stat st;
  uint64_t identity = 0;
  bool haveIdentity = false;
  if (!StatPath(path, host, st, &identity, &haveIdentity))
    return host.empty() ? Fail(ERROR_PATH_NOT_FOUND) : FailErrno(errno, host);
  const uint64_t* known = haveIdentity ? &identity : nullptr;
  if (WriteProtected(host)) return Fail(kWriteProtect);
  // Bits Windows cannot set (folder, device, or the host modes some archivers keep
  // in the high half) are ignored, as the real call ignores them.
  if (S_ISDIR(st.st_mode)) {
    const uint32_t keep = attributes & kStoredDirBits;
    StoreAttributes(host, st, keep, keep != 0, known);
    return Succeed();
  }
  return SetRegularFileAttributes(host, st, known, attributes, -1);
}

namespace posix {

bool SetOpenFileAttributes(int fd, const std::string& hostPath, uint32_t attributes) {
  struct stat st;
  uint64_t identity = 0;
  if (!FStatWithIdentity(fd, st, identity)) return FailErrno(errno, hostPath);
  // The file was created for writing, so its drive took writes when it was opened.
  return SetRegularFileAttributes(hostPath, st, &identity, attributes, fd);
}

} // namespace posix

int64_t GetFileSize(const std::string& path) {
  std::string host;
  struct stat st;
  if (!IsRegularPath(path, host, st)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int32_t FileAge(const std::string& path) {
  std::string host;
  struct stat st;
  if (!IsRegularPath(path, host, st)) return -1;
  return HostTimeToDosDateTime(st.st_mtim);
}

bool FileAgeDateTime(const std::string& path, TDateTime& out) {
  std::string host;
  struct stat st;
  if (!IsRegularPath(path, host, st)) return false;
  out = HostTimeToDateTime(st.st_mtim);
  return true;
}

bool FileSetDate(const std::string& path, int32_t dosDateTime) {
  std::string host;
  struct stat st;
  if (!IsRegularPath(path, host, st)) return Fail(MissingError(host));
  // Windows opens the file for writing to set its time: a read-only file refuses.
  if (WriteProtected(host)) return Fail(kWriteProtect);
  if (IsReadOnlyMode(st)) return Fail(ERROR_ACCESS_DENIED);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  if (!DosDateTimeToHostTime(dosDateTime, times[1])) return Fail(ERROR_INVALID_PARAMETER);
  return ::utimensat(AT_FDCWD, host.c_str(), times, 0) == 0 ? Succeed() : FailErrno(errno, host);
}

std::string GetCurrentDir() {
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  return ec ? std::string() : WindowsPath(p.string());
}

bool SetCurrentDir(const std::string& path) {
  const std::string host = HostPath(path);
  if (host.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  return ::chdir(host.c_str()) == 0 ? Succeed() : FailErrno(errno, host);
}

uint32_t GetDriveTypeA(const std::string& rootPath) {
  const char letter = DriveOfRoot(rootPath);
  TDriveInfo info;
  if (!letter || !FindDrive(letter, info)) return DRIVE_NO_ROOT_DIR;
  return info.DriveType;
}

bool GetVolumeLabel(const std::string& rootPath, std::string& label) {
  const char letter = DriveOfRoot(rootPath);
  TDriveInfo info;
  if (!letter || !FindDrive(letter, info)) return Fail(ERROR_PATH_NOT_FOUND);
  struct stat st;
  if (::stat(info.HostRoot.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Fail(kNotReady); // no disk in the drive
  label = info.Label;
  return Succeed();
}

std::string OemToCharA(const std::string& oem) {
  std::string out = oem;
  for (char& c : out)
    c = static_cast<char>(Cp437ToAnsi(static_cast<uint8_t>(c)));
  return out;
}

void OemToCharA(const char* src, char* dst) {
  for (;; ++src, ++dst) {
    const uint8_t b = static_cast<uint8_t>(*src);
    *dst = static_cast<char>(Cp437ToAnsi(b));
    if (b == 0) break;
  }
}

std::string GetTempFolder() {
  const std::string temp = "C:\\WINDOWS\\TEMP";
  ForceDirectories(temp);
  return temp + "\\";
}

} // namespace sys
