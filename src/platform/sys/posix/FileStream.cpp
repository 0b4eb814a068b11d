// File streams of the emulated machine. Windows' sharing rules are kept among the
// streams of this process (a table of open files); other processes are not locked
// out, which is all a single-process setup needs.
#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/posix/MachineInternal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sys::posix {

void AddCreatedFile(const void* owner, int fd, int share);

namespace {

// Owner is the stream's address and the key for removal. Access and Share use 1 for reading and 2
// for writing; Share names what other handles may do.
struct OpenFile {
  const void* Owner;
  dev_t Dev;
  ino_t Ino;
  int Access;
  int Share;
  int Fd; // >= 0 while Dev and Ino are not known yet
};

std::vector<OpenFile>& OpenFiles() {
  static std::vector<OpenFile> files;
  return files;
}

// A file this process created is entered without its identity, which is asked for only
// when another open or a deletion needs to compare: extracting a file costs no fstat.
std::vector<OpenFile>& KnownOpenFiles() {
  for (OpenFile& f : OpenFiles()) {
    if (f.Fd < 0) continue;
    struct stat st;
    if (::fstat(f.Fd, &st) == 0) {
      f.Dev = st.st_dev;
      f.Ino = st.st_ino;
    }
    // Cleared even when fstat fails, so each entry is asked about once; Dev and Ino then stay 0.
    f.Fd = -1;
  }
  return OpenFiles();
}

} // namespace

// A created file is open for reading and writing, hence 1 | 2. The descriptor must stay open while
// the entry holds it, since KnownOpenFiles may call fstat on it.
void AddCreatedFile(const void* owner, int fd, int share) {
  OpenFiles().push_back({owner, 0, 0, 1 | 2, share, fd});
}

// Sharing must hold in both directions. If the file is open with access 1 and share 1, a writer is
// refused because 2 & ~1 is 2. If it is open with access 2 and share 3, a reader that shares only
// reading is refused by the second test, again 2 & ~1.
bool ShareAllows(dev_t dev, ino_t ino, int access, int share) {
  for (const OpenFile& f : KnownOpenFiles()) {
    if (f.Dev != dev || f.Ino != ino) continue;
    if ((access & ~f.Share) != 0) return false; // the open handle denies what we want
    if ((f.Access & ~share) != 0) return false; // we would deny what it already has
  }
  return true;
}

void AddOpenFile(const void* owner, dev_t dev, ino_t ino, int access, int share) {
  OpenFiles().push_back({owner, dev, ino, access, share, -1});
}

// An owner without an entry, or one already removed, changes nothing.
void RemoveOpenFile(const void* owner) {
  auto& files = OpenFiles();
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].Owner == owner) {
      files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

bool IsFileOpen(dev_t dev, ino_t ino) {
  for (const OpenFile& f : KnownOpenFiles())
    if (f.Dev == dev && f.Ino == ino) return true;
  return false;
}

} // namespace sys::posix

namespace {

constexpr int kRead = 1;
constexpr int kWrite = 2;

// The mode says what is denied, the result what stays allowed: denying writing leaves kRead.
int ShareBits(uint16_t mode) {
  switch (mode & 0x00F0) {
  case fmShareDenyWrite:
    return kRead;
  case fmShareDenyRead:
    return kWrite;
  case fmShareDenyNone:
    return kRead | kWrite;
  default: // compatibility and exclusive both deny everything
    return 0;
  }
}

} // namespace

// Both branches check, open and then register the stream. A refused open throws before anything is
// registered, as the destructor does not run for a constructor that throws.
TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : FFileName(fileName) {
  using namespace sys::posix;
  const bool create = (mode & fmCreate) == fmCreate;
  THostLookup found;
  ResolveHostPath(fileName, found);
  const std::string& host = found.Host;
  const int share = ShareBits(mode);
  struct stat st = found.St;
  bool exists = found.Exists;
  // A link is opened as what it points to; a trailing separator names a folder only.
  if (exists && (S_ISLNK(st.st_mode) || host.back() == '/'))
    exists = ::stat(host.c_str(), &st) == 0;

  if (create) {
    bool ok = !host.empty() && !IsOnReadOnlyDrive(host);
    // Sharing must be checked before the open, because O_TRUNC would empty a file another stream
    // still holds.
    if (ok && exists)
      ok = !S_ISDIR(st.st_mode) && !IsReadOnlyMode(st) &&
           ShareAllows(st.st_dev, st.st_ino, kRead | kWrite, share);
    int fd = -1;
    if (ok) fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw EFCreateError(Format("Cannot create file %s", fileName.c_str()));
    if (!exists) NoteCreated(host);
    FHandle = fd;
    FWritable = true;
    // host refers to found.Host, so it must not be used after this move. SetAttributes later takes
    // a filled FHostPath as the sign of a created file.
    FHostPath = std::move(found.Host);
  } else {
    const int accessMode = mode & 0x0003;
    int access = 0, flags = 0;
    switch (accessMode) {
    case fmOpenRead:
      access = kRead;
      flags = O_RDONLY;
      break;
    case fmOpenWrite:
      access = kWrite;
      flags = O_WRONLY;
      break;
    case fmOpenReadWrite:
      access = kRead | kWrite;
      flags = O_RDWR;
      break;
    // An unknown access mode leaves access at 0, which the check below refuses.
    default:
      break;
    }
    bool ok = access != 0 && exists && !S_ISDIR(st.st_mode) &&
              ShareAllows(st.st_dev, st.st_ino, access, share);
    if (ok && (access & kWrite) && (IsReadOnlyMode(st) || IsOnReadOnlyDrive(host))) ok = false;
    int fd = -1;
    if (ok) fd = ::open(host.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(Format("Cannot open file %s", fileName.c_str()));
    FHandle = fd;
    FWritable = (access & kWrite) != 0;
    AddOpenFile(this, st.st_dev, st.st_ino, access, share);
    return;
  }
  AddCreatedFile(this, static_cast<int>(FHandle), share);
}

TFileStream::~TFileStream() {
  // The entry goes first: it may still hold the descriptor, whose number the system can reuse once
  // it is closed.
  sys::posix::RemoveOpenFile(this);
  if (FHandle >= 0) ::close(static_cast<int>(FHandle));
}

// Repeats short reads until count bytes, the end of the file or an error; an error shows just as a
// short count.
int32_t TFileStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::read(static_cast<int>(FHandle), p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

// As in Read, a failure such as a full disk shows as a result below count.
int32_t TFileStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::write(static_cast<int>(FHandle), p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

// An origin other than soFromCurrent or soFromEnd counts from the start of the file.
int64_t TFileStream::Seek(int64_t offset, int origin) {
  int whence = SEEK_SET;
  if (origin == soFromCurrent) whence = SEEK_CUR;
  if (origin == soFromEnd) whence = SEEK_END;
  const off_t r = ::lseek(static_cast<int>(FHandle), static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t TFileStream::Size() {
  struct stat st;
  if (::fstat(static_cast<int>(FHandle), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

TDateTime TFileStream::LastWriteTime() {
  struct stat st;
  // A failure gives 0, which as a TDateTime is 30 December 1899.
  if (::fstat(static_cast<int>(FHandle), &st) != 0) return 0;
  return sys::posix::HostTimeToDateTime(st.st_mtim);
}

bool TFileStream::SetLastWriteTime(int32_t dosDateTime) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // The first slot is the access time, which is left as it is.
  times[0].tv_nsec = UTIME_OMIT;
  if (!sys::posix::DosDateTimeToHostTime(dosDateTime, times[1])) return false;
  return ::futimens(static_cast<int>(FHandle), times) == 0;
}

bool TFileStream::SetAttributes(uint32_t attributes) {
  // A stream opened on an existing file has no host path and goes by its name.
  if (FHostPath.empty()) return sys::SetFileAttributesA(FFileName, attributes);
  return sys::posix::SetOpenFileAttributes(static_cast<int>(FHandle), FHostPath, attributes);
}

bool TFileStream::FlushToDisk() {
  return ::fsync(static_cast<int>(FHandle)) == 0;
}
