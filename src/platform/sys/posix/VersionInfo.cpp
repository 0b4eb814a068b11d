/*
 * Reads version information out of Windows program files on a POSIX host. Both file queries open
 * the file afresh, pull its version resource into a vector and close it again, so nothing is kept
 * between the size query and the data query. Value lookups work purely on the block that the
 * caller got filled.
 */
#include "platform/sys/VersionInfo.h"

#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"
#include "platform/sys/VersionResource.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

// Gives the resource reader random access to an open descriptor. It borrows the descriptor, and
// whoever opened it closes it.
class TFileSource : public version::TByteSource {
public:
  explicit TFileSource(int fd) : FFd(fd) {
    struct stat st {};
    // Folders, pipes and failed fstat calls keep size 0, so a read of one byte or more is refused.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) FSize = static_cast<uint64_t>(st.st_size);
  }
  uint64_t Size() override { return FSize; }
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count) override {
    // Subtracting avoids the overflow that offset + count could have. With a size of 100 and an
    // offset of 90, a count of 20 exceeds the remaining 10 and fails.
    if (offset > FSize || count > FSize - offset) return false;
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
      const ssize_t n = pread(FFd, p, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended early, for instance because it shrank after fstat.
      if (n <= 0) return false;
      p += n, offset += static_cast<uint64_t>(n), count -= static_cast<uint32_t>(n);
    }
    return true;
  }

private:
  int FFd;
  uint64_t FSize = 0;
};

// The file's version resource, or a Win32 error code.
uint32_t LoadResource(const std::string& fileName, std::vector<uint8_t>& resource) {
  const int fd = open(HostPath(fileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES) return ERROR_ACCESS_DENIED;
    // Errors other than the two told apart here are all reported as a missing file.
    return errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  }
  TFileSource source(fd);
  const uint32_t error = version::ReadVersionResource(source, resource);
  close(fd);
  return error;
}

} // namespace

uint32_t GetFileVersionInfoSizeA(const std::string& fileName, uint32_t* handle) {
  if (handle != nullptr) *handle = 0;
  std::vector<uint8_t> resource;
  if (const uint32_t error = LoadResource(fileName, resource); error != 0) {
    SetLastError(error);
    return 0;
  }
  // The size is that of the block to allocate, computed from the resource's size, not the
  // resource's size itself.
  return version::BlockSizeFor(static_cast<uint32_t>(resource.size()));
}

bool GetFileVersionInfoA(const std::string& fileName, uint32_t handle, uint32_t len, void* data) {
  std::vector<uint8_t> resource;
  if (const uint32_t error = LoadResource(fileName, resource); error != 0) {
    SetLastError(error);
    return false;
  }
  if (data == nullptr || !version::FillBlock(resource, data, len)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  return true;
}

bool VerQueryValueA(const void* block, const std::string& subBlock, void** buffer, uint32_t* len) {
  // Like Windows, the query writes the 8-bit copies of text values into the block.
  return version::QueryBlock(const_cast<void*>(block), subBlock, buffer, len);
}

} // namespace sys
