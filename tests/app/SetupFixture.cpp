#include "SetupFixture.h"

#include "archive/ZipFixture.h"
#include "extract/TestZipWriter.h"
#include "platform/forms/Forms.h"
#include "platform/sys/FileSystem.h"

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
  ASSERT_GT(stub.size() + (stubBytes < 0 ? 0 : 1), 0u) << "no setup stub at " << TESSALY_SETUP_STUB;
  testing_support::WriteFile(Exe, stub + std::string(signed_.begin(), signed_.end()));
}

void SetupTest::Start(TSetupOptions options) {
  options.ExePath = Exe;
  PrepareSetup(options);
}

int32_t SetupTest::Finish() {
  try {
    D().Run();
  } catch (...) {
    CompleteSetup(); // the run's helpers go before the forms they use
    throw;
  }
  return CompleteSetup();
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
