// Helpers shared by the suites: where test data lives, fresh emulated machines.
#pragma once

#include <string>

namespace testing_support {

// Host path of a file under ../shared/fixtures; empty when the folder is absent.
std::string SharedFixture(const std::string& relative);
// Host path of a file made by tests/make-testdata.sh.
std::string TestData(const std::string& relative);
// A fresh, empty folder on the host for one test (removed by the next run's cleanup).
std::string FreshHostDir(const std::string& name);

// Points TESSALY_MACHINE at a fresh, empty machine for the lifetime of the object and
// restores the previous machine afterwards. On Windows the real machine is used and
// only the scratch folder is fresh.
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

// Whole-file helpers on Windows paths of the current machine (through TFileStream).
void WriteFile(const std::string& windowsPath, const std::string& content);
std::string ReadFile(const std::string& windowsPath);

} // namespace testing_support
