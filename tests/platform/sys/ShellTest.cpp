/*
 * Opens a program with ShellExecuteA and watches for the file it writes, since the call gives back
 * no process to wait for. A result above 32 means success; lower values are error codes, such as 2
 * for a missing file.
 */
#include "platform/sys/Shell.h"

#include "common/TestSupport.h"
#include "platform/sys/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(ShellTest, OpeningAProgramStartsItWithoutWaiting) {
  testing_support::ScopedMachine machine("shell-machine");
  const std::string dir = testing_support::FreshHostDir("shell-run");
#ifdef _WIN32
  const std::string built = testing_support::TestData("services/args.exe");
  if (!fs::exists(built)) TESSALY_SKIP_MISSING("services/args.exe missing (mingw needed)");
  fs::copy_file(built, dir + "/App.exe");
#else
  std::ofstream(dir + "/App.exe")
      << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > args.txt\n";
  fs::permissions(dir + "/App.exe", fs::perms::owner_all);
#endif
  const std::string folder = testing_support::WinPath(dir);
  const std::string app = folder + "\\App.exe";
  EXPECT_GT(
      sys::ShellExecuteA(nullptr, "open", app.c_str(), "first", folder.c_str(), sys::SW_SHOWNORMAL),
      32);
  bool written = false;
  // Up to 200 rounds of 25 milliseconds give the program about five seconds. An empty or absent
  // file just means another round, because the shell creates args.txt before the first line is in
  // it.
  for (int i = 0; i < 200 && !written; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::ifstream in(dir + "/args.txt");
    std::string line;
    // Comparing only the start of the line lets a CR at its end pass.
    written = std::getline(in, line) && line.rfind("first", 0) == 0;
  }
  EXPECT_TRUE(written) << "the program did not run";

  EXPECT_EQ(sys::ShellExecuteA(nullptr, "open", (folder + "\\Missing.exe").c_str(), "", nullptr,
                               sys::SW_SHOWNORMAL),
            2);
}

} // namespace
