#include "platform/sys/MachineLock.h"

#include "platform/sys/Machine.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace sys {

TMachineLock::TMachineLock(std::string name) : FName(std::move(name)) {}

TMachineLock::~TMachineLock() {
  Release();
  if (FHandle >= 0) ::close(static_cast<int>(FHandle));
}

bool TMachineLock::Acquire(uint32_t milliseconds) {
  if (FHeld) return true;
  if (FHandle < 0) {
    // flock belongs to the open file: a second TMachineLock in this process waits like
    // another process would.
    const std::string path = MachineRoot() + "/" + FName + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ENOENT) {
      std::error_code ignored;
      std::filesystem::create_directories(MachineRoot(), ignored);
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
    // A machine whose root cannot hold the lock file cannot be installed on either; the
    // run goes on and meets that error where it writes.
    if (fd < 0) return FHeld = true;
    FHandle = fd;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (::flock(static_cast<int>(FHandle), LOCK_EX | LOCK_NB) == 0) {
      FHeld = true;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void TMachineLock::Release() {
  if (!FHeld) return;
  if (FHandle >= 0) ::flock(static_cast<int>(FHandle), LOCK_UN);
  FHeld = false;
}

} // namespace sys
