/*
 * Builds and runs one setup per test case. SetUp gives the case a machine and the path of its
 * setup.exe, MakeSetup writes stub and archive there, Start prepares the forms, and Finish carries
 * out the queued steps and completes the setup. The application and the forms driver outlive a
 * case, so both SetUp and TearDown reset them.
 */
#include "SetupFixture.h"

#include "app/global.h"
#include "archive/ZipFixture.h"
#include "extract/TestZipWriter.h"
#include "platform/forms/Forms.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/FolderList.h"

#include <algorithm>

namespace setup_test {

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines)
    s += l + "\r\n";
  return s;
}

void SetupTest::SetUp() {
  Application->Reset();
  D().Reset();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  Machine = std::make_unique<testing_support::ScopedMachine>(std::string("setup_") + info->name());
  sys::ForceDirectories(SetupDir());
  Exe = SetupDir() + "\\setup.exe";
}

void SetupTest::TearDown() {
  Application->Reset();
  D().Reset();
  Machine.reset();
}

void SetupTest::MakeSetup(const std::vector<TPayloadFile>& files, int64_t stubBytes) {
  std::vector<extract_test::TTestEntry> entries;
  for (const TPayloadFile& f : files) {
    extract_test::TTestEntry e(f.Name, f.Data);
    e.Password = f.Password;
    e.Attributes = f.Attributes;
    entries.push_back(e);
  }
  const std::string zip = extract_test::BuildZip(entries);
  const zipfixture::Bytes signed_ =
      zipfixture::Resign(zipfixture::Bytes(zip.begin(), zip.end()), zipfixture::kSetup);
  std::string stub;
  if (stubBytes < 0)
    stub = testing_support::ReadHostText(TESSALY_SETUP_STUB);
  else
    stub.assign(static_cast<size_t>(stubBytes), '\x90');
  // An empty stub file fails here. Filler adds 1 to the sum, so a deliberate `stubBytes` of 0
  // passes with 0 + 1 > 0.
  ASSERT_GT(stub.size() + (stubBytes < 0 ? 0 : 1), 0u) << "no setup stub at " << TESSALY_SETUP_STUB;
  testing_support::WriteFile(Exe, stub + std::string(signed_.begin(), signed_.end()));
}

void SetupTest::Start(TSetupOptions options) {
  options.ExePath = Exe;
  PrepareSetup(options);
}

// CompleteSetup runs on both ways out. After an exception its status is dropped and the exception
// goes on to the caller.
int32_t SetupTest::Finish() {
  try {
    D().Run();
  } catch (...) {
    CompleteSetup(); // the run's helpers go before the forms they use
    throw;
  }
  return CompleteSetup();
}

std::string SetupTest::Staged(const std::string& name) const {
  // An expectation rather than an assertion, because a function that returns a value cannot use
  // the latter; it goes on with the bare name.
  EXPECT_FALSE(::StagingDir.empty()) << "no staging folder at this time, asked for " << name;
  return ::StagingDir + name;
}

std::vector<std::string> SetupTest::Names(const std::string& windowsFolder) {
  std::vector<sys::TFolderEntry> entries;
  // The mark tells a folder that cannot be listed from an empty one, which gives no names at all.
  if (!sys::ListFolder(windowsFolder, entries)) return {"<none>"};
  std::vector<std::string> names;
  for (const sys::TFolderEntry& e : entries)
    names.push_back(e.Name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SetupTest::PrivateFoldersLeft() {
  std::vector<std::string> left;
#ifndef _WIN32
  // The machine is the case's own: every run folder in its temporary folder is this case's.
  for (const std::string& name : Names(sys::GetTempFolder()))
    if (name.rfind("tessaly-", 0) == 0) left.push_back(name);
#else
  // The real temporary folder is shared with whatever else runs: only the run's own
  // folder, which the run forgets once it has removed it, is looked for.
  if (!::PrivateDir.empty()) left.push_back(::PrivateDir);
#endif
  return left;
}

bool SetupTest::Exists(const std::string& p) const {
  return sys::FileExists(p);
}
std::string SetupTest::Read(const std::string& p) const {
  return testing_support::ReadFile(p);
}
void SetupTest::Write(const std::string& p, const std::string& data) const {
  testing_support::WriteFile(p, data);
}

std::vector<std::string> SetupTest::DialogLines() {
  std::vector<std::string> out;
  for (const TDialogRecord& d : D().Dialogs())
    out.push_back(d.Kind + "|" + d.Caption + "|" + d.Text + "|" + d.Answer);
  return out;
}

} // namespace setup_test
