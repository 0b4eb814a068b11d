// A fresh emulated machine per case, a setup executable made from small payloads (the
// setup stub with an archive of the setup's record signatures appended), and the run of
// the setup through the one forms driver.
#pragma once

#include "app/SetupMain.h"
#include "common/TestSupport.h"
#include "platform/forms/FormsDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace setup_test {

struct TPayloadFile {
  TPayloadFile(std::string name, std::string data, std::string password = {},
               uint32_t attributes = 0x20)
      : Name(std::move(name)), Data(std::move(data)), Password(std::move(password)),
        Attributes(attributes) {}
  std::string Name; // "/" separated, as stored
  std::string Data;
  std::string Password;
  uint32_t Attributes = 0x20; // in the central directory only
};

// Script lines joined with CR LF.
std::string Lines(const std::vector<std::string>& lines);

class SetupTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  TFormsDriver& D() { return FormsDriver(); }
  // Writes Dir()\setup\setup.exe: the setup stub (or `stubBytes` of filler when not
  // negative), then the archive.
  void MakeSetup(const std::vector<TPayloadFile>& files, int64_t stubBytes = -1);
  // Creates the application and the setup's forms, so that steps can name them.
  void Start(TSetupOptions options = {});
  // Runs the setup with the steps and answers queued since Start; returns its exit status.
  int32_t Finish();

  // The folder the setup executable lies in, which a run only reads.
  std::string SetupDir() const { return Machine->Path("setup"); }
  std::string Beside(const std::string& name) const { return SetupDir() + "\\" + name; }
  // A file of the run's own staging folder; only while a run is going (after it, the
  // folder is gone).
  std::string Staged(const std::string& name) const;
  // The names in a folder, sorted ("<none>" when there is no such folder).
  static std::vector<std::string> Names(const std::string& windowsFolder);
  // The run folders ("tessaly-...") a finished run left in the temporary folder.
  static std::vector<std::string> PrivateFoldersLeft();
  bool Exists(const std::string& windowsPath) const;
  std::string Read(const std::string& windowsPath) const;
  void Write(const std::string& windowsPath, const std::string& data) const;
  // Every dialog shown in the run, one "kind|caption|text|answer" line each.
  std::vector<std::string> DialogLines();

  std::unique_ptr<testing_support::ScopedMachine> Machine;
  std::string Exe;
};

} // namespace setup_test
