// A fresh machine with what an install of a small application made on it, for the
// uninstaller's tests: files in the destination, the script copy, shared files in the
// Windows and system folders, shortcuts through the shell-link service and the uninstall
// entry, all made the way the install makes them.
#pragma once

#include "Wipe.h"
#include "WipeCommandLine.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Answers the question as told and keeps what was shown.
class TScriptedView : public IWipeView {
public:
  bool Answer = true;
  std::vector<std::string> Questions, Messages, Operations;
  int32_t Total = -1;
  bool Confirm(const std::string& question) override {
    Questions.push_back(question);
    return Answer;
  }
  void BeginProgress(int32_t total) override { Total = total; }
  void Step(int32_t, const std::string& operation) override { Operations.push_back(operation); }
  void EndProgress() override {}
  void Message(const std::string& text, bool) override { Messages.push_back(text); }
};

class WipeTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Lays out what the install of `script` into `dest` makes: every file line's file
  // (content: its own name), the script copy, the shortcuts and the uninstall entry.
  void Install(const std::string& dest, const std::string& script);
  // Runs the uninstaller as the command line `tesswipe <arguments>` asks.
  int32_t Wipe(const std::string& arguments);

  // The script of the sample install, for the destination `Dest`.
  std::string SampleScript() const;
  // Everything the test can see of the machine: files and folders below the folders the
  // install touches, and (on the emulated machine) the registry file.
  std::map<std::string, std::string> Snapshot() const;

  bool KeyExists(const std::string& appName) const;
  // A file outside the test's folder, removed again after the test.
  void Track(const std::string& path) { FSharedFiles.push_back(path); }
  std::string ShellFolder() const { return FShellFolder; }
  std::string WindowsDir() const;
  std::string SystemDir() const;

  testing_support::ScopedMachine machine{"wipe"};
  std::string Dest;       // the install's destination
  std::string AppName;    // unique per run on a shared (real) machine
  std::string FolderKind; // the Shell Folders value the shortcuts go to
  std::string SharedDll;  // a shared library placed in the system folder
  TScriptedView view;

private:
  std::string FShellFolder;
  std::vector<std::string> FSharedFiles;
};
