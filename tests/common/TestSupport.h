// Helpers shared by the suites: where test data lives, fresh emulated machines.
#pragma once

#include <string>

namespace testing_support {

// True under CI=true, where every tool and every fixture the project makes must be there.
bool EverythingRequired();

// Host path of a file under ../shared/fixtures; empty when the folder is absent.
std::string SharedFixture(const std::string& relative);
// Host path of a file made by tests/make-testdata.sh.
std::string TestData(const std::string& relative);
// A fresh, empty folder on the host for the running test case (emptied again by the
// next run). The cases of a suite may run side by side in separate processes, so the
// folder's name carries the case's name as well as name.
std::string FreshHostDir(const std::string& name);
// The Windows path of a host file (under wine the host's "/" is drive Z:).
std::string WinPath(const std::string& host);

// Points TESSALY_MACHINE at a fresh, empty machine for the lifetime of the object and
// restores the previous machine afterwards; its folder has a name of its own and is
// removed again. On Windows the real machine is used and only the scratch folder is fresh.
class ScopedMachine {
public:
  explicit ScopedMachine(const std::string& name);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine&) = delete;
  ScopedMachine& operator=(const ScopedMachine&) = delete;

  // Host folder of the machine root (Windows: the scratch folder's host path).
  const std::string& HostRoot() const { return FHostRoot; }
  // Windows path of an empty folder for the test, without a trailing backslash.
  const std::string& Dir() const { return FDir; }
  // Dir() + "\" + relative.
  std::string Path(const std::string& relative) const { return FDir + "\\" + relative; }

private:
  std::string FHostRoot;
  std::string FDir;
  std::string FOldEnv;
  bool FHadEnv = false;
};

// Whole-file helpers on host paths, bypassing the machine (a missing file reads empty).
std::string ReadHostText(const std::string& hostPath);
void WriteHostText(const std::string& hostPath, const std::string& content);
// Whole-file helpers on Windows paths of the current machine (through TFileStream).
void WriteFile(const std::string& windowsPath, const std::string& content);
std::string ReadFile(const std::string& windowsPath);

#if !defined(_WIN32)
// What a shell command writes to its standard output ("" when it cannot be started).
std::string CaptureCommand(const std::string& command);
#endif

} // namespace testing_support

// Skips the running test for a missing tool or missing made test data, with the reason;
// under CI=true it fails instead, so a broken machine cannot pass as a green run.
// Use: TESSALY_SKIP_MISSING("lnkinfo not installed");  (the reason may chain with <<)
#define TESSALY_SKIP_MISSING(reason)                                                               \
  do {                                                                                             \
    if (::testing_support::EverythingRequired()) {                                                 \
      GTEST_FAIL() << "required under CI=true, but missing: " << reason;                           \
    } else {                                                                                       \
      GTEST_SKIP() << reason;                                                                      \
    }                                                                                              \
  } while (0)
