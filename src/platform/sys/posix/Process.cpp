/*
 * Starts host programs behind the Windows process calls and lets callers wait for them through
 * handles. CreateProcessA splits the command line, has posix::CheckProgram judge the file, spawns
 * it and registers a process and a thread object in a table guarded by tableLock.
 * WaitForSingleObject and GetExitCodeProcess find the process object by its handle and ask
 * TProcess::Reap for the child's state. CloseHandle takes the object out of the table and deletes
 * it, after which the handle is unknown. Failures are reported through SetLastError, with errno
 * values translated by ErrorOf.
 */
#include "platform/sys/Process.h"

#include "platform/sys/CommandLine.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"
#include "platform/sys/posix/Handles.h"
#include "platform/sys/posix/MachineInternal.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace sys {
namespace handles {
namespace {
std::mutex tableLock;
std::set<TObject*>& Table() {
  static std::set<TObject*> table;
  return table;
}
} // namespace

// Returns true once the child has ended, and keeps that result in Ended, because the system hands
// out a child's status a single time. With wait false it makes one non-blocking check; with wait
// true it blocks until the child ends.
bool TProcess::Reap(bool wait) {
  while (!Ended) {
    int status = 0;
    const pid_t r = waitpid(Pid, &status, wait ? 0 : WNOHANG);
    // A signal handler that interrupts waitpid says nothing about the child, so ask again.
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return false;
    Ended = true;
    if (r < 0) {
      ExitCode = 0; // reaped elsewhere: the status is lost
    } else if (WIFEXITED(status)) {
      // The host passes on just the low eight bits of an exit status: exit(3) gives 3, exit(256)
      // gives 0.
      ExitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
      // A child killed by a signal gets 128 plus the signal number, as shells report it: SIGKILL
      // (9) gives 137.
      ExitCode = 128u + static_cast<uint32_t>(WTERMSIG(status));
    }
  }
  return true;
}

HANDLE Open(TObject* object) {
  std::lock_guard<std::mutex> lock(tableLock);
  Table().insert(object);
  return object;
}

// Checks that the handle is in the table before anything reads through it, so a closed or made-up
// handle yields null instead of a stale pointer.
TObject* Lookup(HANDLE handle) {
  std::lock_guard<std::mutex> lock(tableLock);
  auto* object = static_cast<TObject*>(handle);
  return Table().count(object) != 0 ? object : nullptr;
}

bool Close(HANDLE handle) {
  TObject* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(tableLock);
    auto it = Table().find(static_cast<TObject*>(handle));
    if (it == Table().end()) return false;
    object = *it;
    // Find and erase happen under one lock, so of two concurrent closes of the same handle just
    // one deletes the object.
    Table().erase(it);
  }
  // Collects a child that has already ended, so that it does not stay behind as a zombie. It does
  // not wait for one that is still running.
  if (auto* process = dynamic_cast<TProcess*>(object)) process->Reap(false);
  delete object;
  return true;
}

} // namespace handles

namespace {

uint32_t ErrorOf(int error) {
  switch (error) {
  case ENOENT:
    return ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case ENOEXEC:
    return ERROR_BAD_EXE_FORMAT;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  default:
    return ERROR_ACCESS_DENIED;
  }
}

} // namespace

namespace posix {

// Looks at the file's first bytes to choose the rule: ELF images and #! scripts need the host's
// execute permission, PE programs need a loader, and the rest is a bad format.
uint32_t CheckProgram(const std::string& host) {
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) {
    if (errno != ENOENT) return ErrorOf(errno);
    const size_t slash = host.find_last_of('/');
    struct stat parent {};
    // Windows tells a missing file from a missing folder, but ENOENT covers both. For /a/b.exe,
    // ERROR_PATH_NOT_FOUND is returned when /a is missing and ERROR_FILE_NOT_FOUND when /a exists.
    if (slash != std::string::npos && slash > 0 &&
        stat(host.substr(0, slash).c_str(), &parent) != 0)
      return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
  }
  if (S_ISDIR(st.st_mode)) return ERROR_ACCESS_DENIED;
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ErrorOf(errno);
  char magic[4] = {};
  const ssize_t n = read(fd, magic, sizeof magic);
  close(fd);
  const bool elf = n == 4 && std::memcmp(magic,
                                         "\x7F"
                                         "ELF",
                                         4) == 0;
  // Two bytes are enough for a script, so a file shorter than the four-byte ELF mark can still
  // pass here.
  const bool script = n >= 2 && magic[0] == '#' && magic[1] == '!';
  if (elf || script) return access(host.c_str(), X_OK) != 0 ? uint32_t{ERROR_ACCESS_DENIED} : 0u;
  // Windows knows no execute bits: a Windows program starts whatever its host mode says,
  // as long as there is a loader for it on this host.
  if (IsWindowsProgram(host) && !WindowsProgramLoader().empty()) return 0;
  return ERROR_BAD_EXE_FORMAT;
}

bool IsWindowsProgram(const std::string& host) {
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t dos[64] = {};
  uint8_t pe[24] = {};
  bool program = false;
  if (pread(fd, dos, sizeof dos, 0) == ssize_t(sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
    // The last four bytes of the 64-byte DOS header hold the offset of the PE header, low byte
    // first: 80 00 00 00 means 0x80.
    const uint32_t at = uint32_t(dos[60]) | uint32_t(dos[61]) << 8 | uint32_t(dos[62]) << 16 |
                        uint32_t(dos[63]) << 24;
    if (pread(fd, pe, sizeof pe, off_t(at)) == ssize_t(sizeof pe) &&
        std::memcmp(pe, "PE\0\0", 4) == 0) {
      // A library has the image flag IMAGE_FILE_DLL in its characteristics; Windows
      // refuses to start it as a program.
      const uint16_t characteristics = uint16_t(pe[22] | pe[23] << 8);
      program = (characteristics & 0x2000u) == 0;
    }
  }
  close(fd);
  return program;
}

std::string WindowsProgramLoader() {
  const char* named = std::getenv("TESSALY_WINE");
  // An empty variable counts as unset. A variable that names an unusable file gives no loader at
  // all; the default path is not tried then.
  const std::string loader = named != nullptr && *named != 0 ? named : "/usr/lib/wine/wine64";
  struct stat st {};
  if (stat(loader.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || access(loader.c_str(), X_OK) != 0)
    return std::string();
  return loader;
}

} // namespace posix

// The program is applicationName when given, else the first word of the command line. The
// arguments come from the command line in both cases, so argv[0] may differ from the program's
// name.
bool CreateProcessA(const char* applicationName, char* commandLine, void* processAttributes,
                    void* threadAttributes, bool inheritHandles, uint32_t creationFlags,
                    void* environment, const char* currentDirectory, STARTUPINFOA* startupInfo,
                    PROCESS_INFORMATION* processInformation) {
  const std::string line = commandLine != nullptr ? commandLine : "";
  std::vector<std::string> args = SplitCommandLine(line);
  std::string program;
  if (applicationName != nullptr) {
    program = applicationName;
  } else if (!args.empty()) {
    program = args[0];
  }
  if (program.empty() || processInformation == nullptr) {
    SetLastError(program.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::string host = HostPath(program);
  if (const uint32_t error = posix::CheckProgram(host); error != 0) {
    SetLastError(error);
    return false;
  }
  std::string directory;
  if (currentDirectory != nullptr && *currentDirectory != 0) {
    directory = HostPath(currentDirectory);
    struct stat st {};
    // Checked before the spawn so that a bad folder is reported as ERROR_DIRECTORY and not as a
    // failure of the program itself.
    if (stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return false;
    }
  }
  // A program needs an argv[0]. This also guarantees the args[0] that the loader case below
  // overwrites.
  if (args.empty()) args.push_back(host);
  std::string spawned = host;
  if (posix::IsWindowsProgram(host)) {
    // The loader takes the program's host path, then the program's own arguments.
    spawned = posix::WindowsProgramLoader();
    args[0] = host;
    args.insert(args.begin(), spawned);
  }
  // argv points into the strings of args, so args must not change from here until posix_spawn
  // returns.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, hence ErrorOf(rc) below.
  const int rc = posix_spawn(&pid, spawned.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    SetLastError(ErrorOf(rc));
    return false;
  }
  processInformation->hProcess = handles::Open(new handles::TProcess(pid));
  processInformation->hThread = handles::Open(new handles::TThread());
  processInformation->dwProcessId = static_cast<uint32_t>(pid);
  // On Linux the main thread of a process has the process id as its thread id.
  processInformation->dwThreadId = static_cast<uint32_t>(pid);
  return true;
}

uint32_t WaitForSingleObject(HANDLE handle, uint32_t milliseconds) {
  auto* process = handles::Get<handles::TProcess>(handle);
  if (process == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (milliseconds == INFINITE) {
    process->Reap(true);
    return WAIT_OBJECT_0;
  }
  // waitpid has no timeout, so a limited wait polls every 2 ms. The state is checked before the
  // clock, so 0 milliseconds still makes one check.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!process->Reap(false)) {
    if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WAIT_OBJECT_0;
}

// A running child reads as STILL_ACTIVE (259), which no ended child can produce here: exit
// statuses stop at 255 and signal codes start at 128 and stay below 259.
bool GetExitCodeProcess(HANDLE process, uint32_t* exitCode) {
  auto* p = handles::Get<handles::TProcess>(process);
  if (p == nullptr || exitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  *exitCode = p->Reap(false) ? p->ExitCode : STILL_ACTIVE;
  return true;
}

bool CloseHandle(HANDLE handle) {
  if (!handles::Close(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

HANDLE GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

} // namespace sys
