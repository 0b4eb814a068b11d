// A fresh machine with what an install of a small application made on it, for the
// uninstaller's tests. An install of this build is made by the setup's own engine from a
// staging folder the test fills (Install): the record the uninstaller reads is the one the
// install wrote. An install of an earlier build (a script copy, an entry without the
// application's name) is the same engine without a record, with that build's entry
// (EarlierInstall). Records that no install writes, damaged or edited ones, are written
// item by item by hand (TRecordedInstall).
#pragma once

#include "Wipe.h"
#include "WipeCommandLine.h"
#include "common/TestSupport.h"
#include "install/InstallRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Answers the question as told and keeps what was shown.
class TScriptedView : public IWipeView {
public:
  bool Answer = true;
  std::vector<std::string> Questions, Messages, Operations;
  int32_t Total = -1;
  // Runs as each removal starts, with its operation text (a test changes the machine there).
  std::function<void(const std::string&)> OnStep;
  bool Confirm(const std::string& question) override {
    Questions.push_back(question);
    return Answer;
  }
  void BeginProgress(int32_t total) override { Total = total; }
  void Step(int32_t, const std::string& operation) override {
    Operations.push_back(operation);
    if (OnStep) OnStep(operation);
  }
  void EndProgress() override {}
  void Message(const std::string& text, bool) override { Messages.push_back(text); }
};

// A record written by hand, for records no install writes (damaged or edited ones): every
// item is made on the machine as the install makes it and written into the application's
// record as it goes.
class TRecordedInstall {
public:
  TRecordedInstall(const std::string& appName, const std::string& destination);
  // Creates the folder (and records it).
  void Folder(const std::string& path);
  // Writes the file; replaced: a file was there before.
  void File(const std::string& path, const std::string& content, bool replaced = false);
  // Writes the uninstall entry with this build's uninstall string.
  void Key();
  // Writes a line of the record only (an item the install did not make).
  void Add(const TRecordItem& item) { EXPECT_TRUE(FWriter.Add(item)); }
  // Closes the record (the install is over).
  void End() { FWriter.End(); }
  const std::string& RecordPath() const { return FWriter.Path(); }
  const std::string& AppName() const { return FAppName; }

private:
  std::string FAppName, FDestination;
  TInstallRecordWriter FWriter;
};

// An environment variable set for one test.
class TScopedEnv {
public:
  TScopedEnv(const char* name, const std::string& value) : FName(name) {
    if (const char* old = std::getenv(name)) {
      FOld = old;
      FHad = true;
    }
    Set(value.c_str());
  }
  ~TScopedEnv() { Set(FHad ? FOld.c_str() : nullptr); }

private:
  void Set(const char* value);
  std::string FName, FOld;
  bool FHad = false;
};

// The count SharedDLLs keeps for path; -1 when there is none, -2 when it is no number.
int64_t SharedCount(const std::string& path);
void SetSharedCount(const std::string& path, uint32_t count);
// Makes a shell link at linkPath pointing at target.
void MakeShortcut(const std::string& target, const std::string& linkPath);
// The text a record file holds.
std::string RecordText(const std::string& appName);

class WipeTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Installs `script` into `dest` with the setup's engine, as the install page's Install
  // button does: the script staged as the payload's script, beside the file each of its
  // lines names (content: as `files` gives it, else the file's own name). The engine's
  // problems fail the test; its record and entry, and the shared files it placed with their
  // counts, go again after the test.
  void Install(const std::string& dest, const std::string& script,
               const std::map<std::string, std::string>& files = {});
  // What an earlier build's install of `script` made: the same engine without a record (the
  // script copy in the destination, nothing counted under SharedDLLs), then that build's
  // entry, which names the destination alone.
  void EarlierInstall(const std::string& dest, const std::string& script);
  // The UninstallString of the application's entry; empty when there is none.
  static std::string UninstallString(const std::string& appName);
  // Runs the uninstaller as the command line `tesswipe <arguments>` asks (the records
  // written so far closed first).
  int32_t Wipe(const std::string& arguments);
  // Runs the uninstaller as the application's entry starts it: its UninstallString, then
  // `switches`.
  int32_t WipeByEntry(const std::string& appName, const std::string& switches = "");

  // The script of the sample install, for the destination `Dest`.
  std::string SampleScript() const;
  // Everything the test can see of the machine: files and folders below the folders the
  // install touches, and (on the emulated machine) the registry file.
  std::map<std::string, std::string> Snapshot() const;

  bool KeyExists(const std::string& appName) const;
  // A file outside the test's folder, removed again after the test (with its SharedDLLs
  // count).
  void Track(const std::string& path) { FSharedFiles.push_back(path); }
  // A record written by hand for appName (AppName + suffix) into dest, whose record and
  // entry are removed again after the test.
  TRecordedInstall& Recorded(const std::string& appName, const std::string& dest);
  std::string ShellFolder() const { return FShellFolder; }
  std::string WindowsDir() const;
  std::string SystemDir() const;

  testing_support::ScopedMachine machine{"wipe"};
  std::string Dest;       // the install's destination
  std::string AppName;    // unique per run on a shared (real) machine
  std::string FolderKind; // the Shell Folders value the shortcuts go to
  // A shared library placed in the system folder; its name asks for no registration (no
  // test's file is a library that could be loaded).
  std::string SharedDll;
  TScriptedView view;

private:
  std::string FShellFolder;
  std::vector<std::string> FSharedFiles;
  std::vector<std::unique_ptr<TRecordedInstall>> FInstalls;
  std::vector<std::string> FEngineApps; // the applications the engine installed

  void RunEngine(const std::string& dest, const std::string& script,
                 const std::map<std::string, std::string>& files, bool recorded);
};
