/*
 * Gives tests their folders, paths and whole-file access. Scratch folders all come from
 * EmptyScratchDir, which clears what an earlier run left under that name. ScopedMachine builds on
 * it: off Windows it swaps the TESSALY_MACHINE variable and resets the machine, then undoes both
 * in its destructor. The variable belongs to the whole process, so nested objects must end in
 * reverse order.
 */
#include "common/TestSupport.h"

#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace testing_support {
namespace {

// The suites' scratch folder: one per source tree, so that two checkouts testing at the
// same time on one machine never share a folder.
fs::path ScratchRoot() {
  const size_t tree = std::hash<std::string>()(TESSALY_SOURCE_DIR) % 0xFFFFFFu;
  return fs::temp_directory_path() / ("tessaly-tests-" + std::to_string(tree));
}

// An empty folder of that name under the suites' scratch folder.
std::string EmptyScratchDir(const std::string& name) {
  const fs::path dir = ScratchRoot() / name;
  std::error_code ec;
  // A failed removal is passed over here, while create_directories throws when it fails.
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return dir.string();
}

std::string UniqueSuffix() {
  std::random_device rd;
  return std::to_string(rd() % 1000000u);
}

// A null value removes the variable; on Windows an empty string passed to _putenv_s does the same.
void SetEnv(const char* name, const std::string* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value->c_str() : "");
#else
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
#endif
}

} // namespace

bool EverythingRequired() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

std::string SharedFixture(const std::string& relative) {
  const fs::path root = fs::path(TESSALY_SHARED_DIR) / "fixtures";
  std::error_code ec;
  // Only the folder is checked, so a path is returned even when the file itself does not exist.
  if (!fs::is_directory(root, ec)) return std::string();
  return (root / relative).string();
}

std::string TestData(const std::string& relative) {
  return (fs::path(TESSALY_TESTDATA_DIR) / relative).string();
}

std::string FreshHostDir(const std::string& name) {
  std::string unique = name;
  // current_test_info is null outside a running test, and the folder then carries the plain name.
  if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
    unique += std::string("-") + test->test_suite_name() + "." + test->name();
  for (char& c : unique) // parameterised cases have "/" in their names
    if (c == '/') c = '_';
  return EmptyScratchDir(unique);
}

std::string WinPath(const std::string& host) {
#ifdef _WIN32
  std::string p = host;
  for (char& c : p)
    if (c == '/') c = '\\';
  // Only a path that starts at the host's root gets the drive: "/tmp/a" becomes "Z:\tmp\a", while
  // "C:/a" becomes "C:\a".
  return !p.empty() && p[0] == '\\' ? "Z:" + p : p;
#else
  return sys::WindowsPath(host);
#endif
}

ScopedMachine::ScopedMachine(const std::string& name) {
  const std::string unique = name + "-" + UniqueSuffix();
#ifdef _WIN32
  FHostRoot = EmptyScratchDir(unique);
  FDir = FHostRoot;
  while (!FDir.empty() && (FDir.back() == '\\' || FDir.back() == '/'))
    FDir.pop_back();
#else
  // FHadEnv keeps a variable that was set but empty apart from one that was not set, so the
  // destructor can restore either state.
  if (const char* old = std::getenv("TESSALY_MACHINE")) {
    FOldEnv = old;
    FHadEnv = true;
  }
  FHostRoot = EmptyScratchDir("machine-" + unique);
  // The order matters: the variable names the new root before the reset, and C:\TESTS is made last
  // so that it lands in the new machine.
  SetEnv("TESSALY_MACHINE", &FHostRoot);
  sys::ResetMachine();
  FDir = "C:\\TESTS";
  sys::ForceDirectories(FDir);
#endif
}

ScopedMachine::~ScopedMachine() {
#ifndef _WIN32
  SetEnv("TESSALY_MACHINE", FHadEnv ? &FOldEnv : nullptr);
  sys::ResetMachine();
#endif
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(FHostRoot, ec);
}

std::string ReadHostText(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostText(const std::string& hostPath, const std::string& content) {
  std::ofstream(hostPath, std::ios::binary) << content;
}

void WriteFile(const std::string& windowsPath, const std::string& content) {
  TFileStream f(windowsPath, fmCreate);
  f.WriteBuffer(content.data(), static_cast<int32_t>(content.size()));
}

std::string ReadFile(const std::string& windowsPath) {
  TFileStream f(windowsPath, fmOpenRead | fmShareDenyWrite);
  std::string out(static_cast<size_t>(f.Size()), '\0');
  if (!out.empty()) f.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

#if !defined(_WIN32)
std::string CaptureCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  // fread returns 0 at the end of the output and on an error, so either one ends the loop.
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  ::pclose(pipe);
  return out;
}
#endif

} // namespace testing_support
