// Installs for the current user alone, as a person without administrator rights runs them:
// the machine's part of the registry is read-only, and the install must neither need it
// nor touch the Windows and system folders; its uninstall string then takes away all of it.
#include "E2EFixture.h"

#include "app/SetupRun.h"
#include "install/InstallRecord.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Registry.h"

#include <gmock/gmock.h>

using namespace e2e;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const char* const kLocal = "C:\\Users\\User\\AppData\\Local";
const char* const kUserDest = "C:\\Users\\User\\AppData\\Local\\Programs\\Sketch";
const char* const kUserHome = "C:\\Users\\User\\AppData\\Local\\Tessaly-Installer";

class PerUserTest : public E2ETest {
protected:
  void SetUp() override {
    E2ETest::SetUp();
    ASSERT_TRUE(sys::ForceDirectories("C:\\Program Files"));
    Put("Sketch.exe", "the program");
    Put("sketchlib.bin", "a library for the system folder");
    Put("sketch.dat", "a control for the Windows folder");
  }
  void PackSketch(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"Install<Program Files=Sketch.exe",
                                      "Install<System Files=sketchlib.bin",
                                      "Install<Windows Files=sketch.dat",
                                      "Application Name=Sketch",
                                      "Application Executable=Sketch.exe",
                                      "Application Version=2.1",
                                      "DestinationDir=Program Files\\Sketch",
                                      "uninstall=1",
                                      "Folder=Programs",
                                      "AddTarget<Sketch.exe,Sketch"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    Pack(Lines(lines));
  }
  // A person without administrator rights: the machine's keys cannot be written.
  void AsStandardUser() const {
    testing_support::WriteHostText(Machine->HostRoot() + "/registry.readonly",
                                   "HKEY_LOCAL_MACHINE\n");
  }
  // The sections of the registry file below HKEY_LOCAL_MACHINE, as written.
  std::string MachineKeys() const {
    const std::string text = testing_support::ReadHostText(Machine->HostRoot() + "/registry.reg");
    std::string out;
    bool machine = false;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      end = end == std::string::npos ? text.size() : end + 1;
      const std::string line = text.substr(from, end - from);
      from = end;
      if (!line.empty() && line[0] == '[') machine = line.rfind("[HKEY_LOCAL_MACHINE", 0) == 0;
      if (machine) out += line;
    }
    return out;
  }
  // Paths of the snapshot differences that lie in the Windows folder (the user's own shell
  // folders inside it, where shortcuts go, left out) or the system folder.
  static std::vector<std::string> InWindowsFolders(const std::vector<std::string>& differences) {
    std::vector<std::string> out;
    for (const std::string& d : differences) {
      const std::string path = d.substr(2);
      if (path.rfind("drive_c/WINDOWS/", 0) != 0) continue;
      if (path.rfind("drive_c/WINDOWS/Start Menu/", 0) == 0) continue;
      out.push_back(d);
    }
    return out;
  }
  static std::string UserEntry(const char* name) {
    return RegistryValue(sys::HKEY_CURRENT_USER, std::string(kUninstallKey) + "\\Sketch", name);
  }
};

// Each way of choosing the per-user install: the switch, or the script's default.
TEST_F(PerUserTest, APerUserInstallTouchesNothingMachineWideAndItsUninstallStringRemovesIt) {
  struct TCase {
    const char* What;
    const char* Switch;
    bool ScriptSaysLowest;
  } cases[] = {
      {"/CURRENTUSER", " /CURRENTUSER", false},
      {"PrivilegesRequired=lowest", "", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    SetUp();
    PackSketch(c.ScriptSaysLowest ? std::vector<std::string>{"PrivilegesRequired=lowest"}
                                  : std::vector<std::string>{});
    AsStandardUser();
    const std::string machineBefore = MachineKeys();
    const auto before = Snapshot();

    const TRunResult setup = RunOnMachine("\"" + Exe + "\" /SILENT" + c.Switch);
    ASSERT_EQ(setup.Status, SetupExit::Installed) << setup.Output;
    EXPECT_EQ(MachineKeys(), machineBefore);
    EXPECT_THAT(InWindowsFolders(Differences(before, Snapshot())), IsEmpty());

    // Every file in the user's destination; the uninstaller and the record in the user's
    // own folder; the entry below HKEY_CURRENT_USER.
    const std::string dest = kUserDest;
    for (const char* name : {"Sketch.exe", "sketchlib.bin", "sketch.dat"})
      EXPECT_TRUE(Exists(dest + "\\" + name)) << name;
    EXPECT_TRUE(Exists(std::string(kUserHome) + "\\tesswipe.exe"));
    TInstallRecord record;
    std::string error;
    ASSERT_TRUE(ReadInstallRecord(std::string(kUserHome) + "\\Sketch.txt", record, error)) << error;
    EXPECT_EQ(record.Destination, dest);
    const std::string uninstall = UserEntry("UninstallString");
    EXPECT_EQ(uninstall, "\"" + std::string(kUserHome) + "\\tesswipe.exe\" \"" + dest +
                             "\" \"Sketch\" /CURRENTUSER");
    EXPECT_EQ(UserEntry("InstallLocation"), dest);
    EXPECT_EQ(UserEntry("DisplayVersion"), "2.1");
    EXPECT_TRUE(Exists(ShellFolder("Programs") + "\\Sketch\\Sketch.lnk"));

    const TRunResult wipe = RunOnMachine(uninstall + " /SILENT");
    EXPECT_EQ(wipe.Status, 0) << wipe.Output;
    EXPECT_THAT(wipe.Output, HasSubstr("Sketch was removed from your computer."));
    auto after = Snapshot();
    // The uninstaller stays for the user's other per-user installs.
    for (const char* kept : {"drive_c/Users/User/AppData/Local/Tessaly-Installer/",
                             "drive_c/Users/User/AppData/Local/Tessaly-Installer/tesswipe.exe"})
      EXPECT_EQ(after.erase(kept), 1u) << kept << " should stay";
    EXPECT_THAT(Differences(before, after), IsEmpty());
  }
}

TEST_F(PerUserTest, AllUsersOverridesTheScriptAndNeedsTheMachine) {
  PackSketch({"PrivilegesRequired=lowest"});
  const TRunResult setup = RunOnMachine("\"" + Exe + "\" /VERYSILENT /ALLUSERS");
  ASSERT_EQ(setup.Status, SetupExit::Installed) << setup.Output;
  EXPECT_EQ(RegistryValue(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\Sketch",
                          "InstallLocation"),
            "C:\\Program Files\\Sketch");
  EXPECT_FALSE(KeyExists(sys::HKEY_CURRENT_USER, std::string(kUninstallKey) + "\\Sketch"));
  EXPECT_TRUE(Exists("C:\\WINDOWS\\SYSTEM32\\sketchlib.bin"));

  const TRunResult both = RunOnMachine("\"" + Exe + "\" /VERYSILENT /ALLUSERS /CURRENTUSER");
  EXPECT_EQ(both.Status, SetupExit::BadCommandLine) << both.Output;
}

// An application installed for the user is found again by a machine-wide run, which then
// installs where the user's install put it (and the other way round).
TEST_F(PerUserTest, AnEarlierInstallIsFoundInEitherPlace) {
  PackSketch();
  const std::string mine = std::string(kLocal) + "\\Mine\\Sketch";
  ASSERT_EQ(RunOnMachine("\"" + Exe + "\" /VERYSILENT /CURRENTUSER /DIR=" + mine).Status, 0);
  const TRunResult again = RunOnMachine("\"" + Exe + "\" /VERYSILENT /ALLUSERS");
  ASSERT_EQ(again.Status, SetupExit::Installed) << again.Output;
  EXPECT_EQ(RegistryValue(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\Sketch",
                          "InstallLocation"),
            mine);
}

} // namespace
