// Install, then uninstall, as an administrator does it: the native setup the builder made
// runs /SILENT as a program, then the uninstall string of its registry entry runs as
// Windows starts it. The machine must come back as it was before, but for the shared
// files and the uninstaller in the Windows and system folders.
#include "E2EFixture.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Registry.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;
using ::testing::HasSubstr;

namespace {

const char* const kDest = "C:\\Program Files\\Sketch";

class RoundTripTest : public E2ETest {
protected:
  void SetUp() override {
    E2ETest::SetUp();
    // Every Windows machine has it; the install makes only the application's folder.
    ASSERT_TRUE(sys::ForceDirectories("C:\\Program Files"));
    Put("Sketch.exe", "the program");
    Put("docs/Manual.txt", "how to");
    Put("licence.txt", "terms");
    Put("sketchlib.bin", "a shared library");
    Pack(Lines({"Install<Program Files=Sketch.exe", "Install<Program Files=docs\\Manual.txt",
                "Install<System Files=sketchlib.bin", "Application Name=Sketch",
                "Application Executable=Sketch.exe", "DestinationDir=Program Files\\Sketch",
                "uninstall=1", "Folder=Programs", "LicenseFile=licence.txt",
                "AddTarget<Sketch.exe,Sketch", "AddTarget<Manual.txt,Sketch Manual"}));
  }

  // Installs /SILENT and returns the uninstall string of the entry it wrote.
  std::string Install() {
    const TRunResult setup = RunOnMachine("\"" + Exe + "\" /SILENT");
    EXPECT_EQ(setup.Status, 0) << setup.Output;
    const std::string uninstall = RegistryValue(
        sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\Sketch", "UninstallString");
    EXPECT_EQ(uninstall, "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Sketch\" \"Sketch\"");
    EXPECT_TRUE(sys::FileExists(ShellFolder("Programs") + "\\Sketch\\Sketch Manual.lnk"));
    return uninstall;
  }
};

TEST_F(RoundTripTest, UninstallStringSilentLeavesOnlyTheSharedFilesAndTheUninstaller) {
  const auto before = Snapshot();
  const std::string uninstall = Install();

  const TRunResult wipe = RunOnMachine(uninstall + " /SILENT");
  EXPECT_EQ(wipe.Status, 0) << wipe.Output;
  EXPECT_THAT(wipe.Output, HasSubstr("Sketch was removed from your computer."));

  auto after = Snapshot();
  for (const char* kept :
       {"drive_c/WINDOWS/tesswipe.exe", "drive_c/WINDOWS/SYSTEM32/sketchlib.bin"})
    EXPECT_EQ(after.erase(kept), 1u) << kept << " should stay";
  EXPECT_THAT(Differences(before, after), ::testing::IsEmpty());
}

TEST_F(RoundTripTest, AFileTheUserAddedKeepsTheDestination) {
  const std::string uninstall = Install();
  testing_support::WriteFile(std::string(kDest) + "\\my drawing.txt", "mine");

  const TRunResult wipe = RunOnMachine(uninstall + " /SILENT");
  EXPECT_EQ(wipe.Status, 0) << wipe.Output;
  EXPECT_THAT(wipe.Output, HasSubstr("my drawing.txt"));

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(sys::HostPath(kDest)))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"my drawing.txt"});
  EXPECT_FALSE(KeyExists(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\Sketch"));
  EXPECT_FALSE(sys::DirectoryExists(ShellFolder("Programs") + "\\Sketch"));
}

TEST_F(RoundTripTest, CancelInTheUninstallersQuestionRemovesNothing) {
  const std::string uninstall = Install();
  const auto installed = Snapshot();

  const TRunResult wipe = RunOnMachine(uninstall, "Cancel\n");
  EXPECT_EQ(wipe.Status, 2) << wipe.Output;
  EXPECT_THAT(wipe.Output, HasSubstr("Remove Sketch and all of its components?"));
  EXPECT_THAT(Differences(installed, Snapshot()), ::testing::IsEmpty());
}

} // namespace
