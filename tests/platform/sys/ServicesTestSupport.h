// Small helpers of the platform-service suites: a fresh emulated machine per test
// (POSIX) and Windows paths of host files on either target.
#pragma once

#include "common/TestSupport.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testing_support {

// A fresh folder of the running test case: the suites' cases may run side by side in
// separate processes, so every case gets folders of its own.
inline std::string FreshCaseDir(const std::string& name) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string unique = name;
  if (test != nullptr) unique += std::string("-") + test->test_suite_name() + "." + test->name();
  return FreshHostDir(unique);
}

// Points the emulated machine at a fresh folder (no-op on Windows); returns the folder.
inline std::string UseFreshMachine(const std::string& name) {
#ifdef _WIN32
  return FreshCaseDir(name);
#else
  const std::string root = FreshCaseDir(name);
  setenv("TESSALY_MACHINE", root.c_str(), 1);
  sys::ResetMachine();
  return root;
#endif
}

// The Windows path of a host file (under wine the host's "/" is drive Z:).
inline std::string WinPath(const std::string& host) {
#ifdef _WIN32
  std::string p = host;
  for (char& c : p)
    if (c == '/') c = '\\';
  return !p.empty() && p[0] == '\\' ? "Z:" + p : p;
#else
  return sys::WindowsPath(host);
#endif
}

} // namespace testing_support
