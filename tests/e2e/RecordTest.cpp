// The install record through the product: setups built by tessaly-pack, run /SILENT as
// programs (or walked through the wizard) on a fresh emulated machine, once or twice; what
// the uninstall entry and the record say afterwards, and what installing the application
// again left of the earlier install.
#include "E2EFixture.h"

#include "app/SetupRun.h"
#include "install/InstallRecord.h"
#include "platform/forms/Forms.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Registry.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Packs small setups, runs them on the machine and compares three accounts of the result: the
// uninstall entry, the install record and the files actually placed. The fixture's helpers read
// the machine afresh at each call, turning the record into plain strings and its file items into
// size and checksum checks. The repeat-install test runs two payloads in turn and looks for
// leftovers of the first. The last test uses the common fixture directly, checks the entry's
// values against script lines and finishes each case with an uninstall, which its next case relies
// on.
const char* const kDest = "C:\\Program Files\\Sketch";
const char* const kRecordFolder = "C:\\WINDOWS\\Tessaly-Installer";

class RecordTest : public E2ETest {
protected:
  static std::string UninstallString() {
    return RegistryValue(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\Sketch",
                         "UninstallString");
  }
  // The application name is fixed to Sketch, so this serves only setups packed under that name. A
  // failed read is reported without stopping the test, because a function that returns a value
  // cannot use ASSERT; the checks after it then work on whatever the record holds.
  static TInstallRecord Record() {
    TInstallRecord record;
    std::string error;
    EXPECT_TRUE(ReadInstallRecord(InstallRecordPath("C:\\WINDOWS", "Sketch"), record, error))
        << error;
    return record;
  }
  // "Kind path" of each item, in the record's order.
  static std::vector<std::string> Items(const TInstallRecord& record) {
    // Indexed by the numeric value of TRecordKind, so the order here must follow the enum's. A
    // kind added there needs its name here too, or the lookup in the loop runs past the end of the
    // table.
    static const char* const kKinds[] = {"Folder", "File", "Shared", "Shortcut", "Key"};
    std::vector<std::string> items;
    for (const TRecordItem& item : record.Items)
      items.push_back(std::string(kKinds[static_cast<int>(item.Kind)]) + " " + item.Path);
    return items;
  }
  // Every file the record lists is on the machine as the record says it was placed.
  static void ExpectFilesAsRecorded(const TInstallRecord& record) {
    for (const TRecordItem& item : record.Items) {
      // Folders, shortcuts and keys are passed over: only these two kinds are compared by size and
      // checksum.
      if (item.Kind != TRecordKind::File && item.Kind != TRecordKind::Shared) continue;
      // No file has a size of -1, so a size that was never filled in cannot pass for an empty
      // file.
      int64_t size = -1;
      uint32_t crc = 0;
      EXPECT_TRUE(FileSizeAndCrc(item.Path, size, crc)) << item.Path;
      EXPECT_EQ(size, item.Size) << item.Path;
      EXPECT_EQ(crc, item.Crc) << item.Path;
    }
  }
  // The subkeys of the machine's uninstall key, as the registry file lists them.
  std::vector<std::string> Entries() const {
    const std::string text = testing_support::ReadHostText(Machine->HostRoot() + "/registry.reg");
    // The closing backslash keeps the uninstall key's own section out of the list, and the name
    // then runs up to the bracket. A section ending in "Uninstall\Sketch]" gives "Sketch"; a key
    // below that one would be listed as a further name with its backslash. The search is
    // case-sensitive, so the spelling must be the one in the registry file.
    const std::string section =
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    std::vector<std::string> names;
    for (size_t at = text.find(section); at != std::string::npos; at = text.find(section, at + 1)) {
      const size_t start = at + section.size();
      names.push_back(text.substr(start, text.find(']', start) - start));
    }
    return names;
  }
  static std::vector<std::string> NamesIn(const std::string& windowsFolder) {
    std::vector<std::string> names;
    // A missing folder counts as an empty one; without this the directory iterator would throw.
    if (!sys::DirectoryExists(windowsFolder)) return names;
    for (const auto& entry : fs::directory_iterator(sys::HostPath(windowsFolder)))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, and ElementsAre compares position by position.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(RecordTest, TheUninstallStringNamesTheApplicationWhoseRecordListsTheInstall) {
  Put("Sketch.exe", "the program");
  Put("docs/Manual.txt", "how to");
  Pack(Lines({"Install<Program Files=Sketch.exe", "Install<Program Files=docs\\Manual.txt",
              "Application Name=Sketch", "DestinationDir=Program Files\\Sketch", "uninstall=1",
              "Folder=Programs", "AddTarget<Sketch.exe,Sketch"}));
  const TRunResult run = RunOnMachine("\"" + Exe + "\" /SILENT");
  ASSERT_EQ(run.Status, SetupExit::Installed) << run.Output;

  EXPECT_EQ(UninstallString(),
            "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Sketch\" \"Sketch\"");
  const TInstallRecord record = Record();
  EXPECT_EQ(record.AppName, "Sketch");
  EXPECT_EQ(record.Destination, kDest);
  const std::string dest = kDest;
  const std::string links = ShellFolder("Programs") + "\\Sketch";
  // The order is checked along with the items: the destination folder stands before its files, the
  // link folder before its shortcut, the registry key last. Manual.txt is listed without its docs
  // folder because files land directly in the destination. The script has no line for
  // tesswipe.exe, yet it is recorded, as a shared file.
  EXPECT_THAT(Items(record),
              ElementsAre("Folder " + dest, "File " + dest + "\\Sketch.exe",
                          "File " + dest + "\\Manual.txt", "Shared C:\\WINDOWS\\tesswipe.exe",
                          "Folder " + links, "Shortcut " + links + "\\Sketch.lnk",
                          "Key Software\\Microsoft\\Windows\\CurrentVersion\\uninstall\\Sketch"));
  ExpectFilesAsRecorded(record);
  // A shared file also has a use count under its full path; after a single install on a fresh
  // machine it is 1.
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKeyReadOnly(SharedDllsKey));
  EXPECT_EQ(registry.ReadInteger("C:\\WINDOWS\\tesswipe.exe"), 1u);
}

// The same application installed twice: one entry and one record, naming the second
// install; what the first made and the second did not is gone.
TEST_F(RecordTest, InstallingAgainLeavesOneEntryAndNothingOfTheEarlierInstallBehind) {
  // Gone lists paths that must not exist after the second run. In the two cases with the earlier
  // folder C:\Apps\Sketch, the path is the script's own default, which the first run never used:
  // finding it would mean that the second run ignored the earlier install.
  struct TCase {
    const char* What;
    const char* First;  // switches of the first run
    const char* Second; // switches of the second run; null: walked through the wizard
    bool DropsExtra;    // the second payload lacks extra.txt
    const char* Destination;
    std::vector<std::string> Gone;
  };
  const std::string links = "C:\\WINDOWS\\Start Menu\\Programs\\Sketch";
  const TCase cases[] = {
      {"an upgrade without one of the files",
       "/SILENT",
       "/SILENT",
       true,
       kDest,
       {std::string(kDest) + "\\extra.txt", links + "\\Extra.lnk"}},
      {"the wizard offers the earlier folder",
       "/SILENT /DIR=C:\\Apps\\Sketch",
       nullptr,
       false,
       "C:\\Apps\\Sketch",
       {"C:\\Program Files\\Sketch"}},
      {"silently into the earlier folder",
       "/SILENT /DIR=C:\\Apps\\Sketch",
       "/VERYSILENT",
       false,
       "C:\\Apps\\Sketch",
       {"C:\\Program Files\\Sketch"}},
      {"another folder empties the first",
       "/SILENT /DIR=C:\\VA",
       "/SILENT /DIR=C:\\VB",
       false,
       "C:\\VB",
       {"C:\\VA"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The framework has set up a machine before the body starts, so each case, the first included,
    // drops the current one and takes a new one. Without this, a case would find the previous
    // case's install and record.
    TearDown();
    SetUp();
    const auto script = [](bool extra) {
      std::vector<std::string> lines = {"Install<Program Files=Sketch.exe",
                                        "Application Name=Sketch",
                                        "DestinationDir=Program Files\\Sketch",
                                        "uninstall=1",
                                        "Folder=Programs",
                                        "AddTarget<Sketch.exe,Sketch"};
      if (extra) {
        lines.push_back("Install<Program Files=extra.txt");
        lines.push_back("AddTarget<extra.txt,Extra");
      }
      return Lines(lines);
    };
    Put("Sketch.exe", "version 1");
    Put("extra.txt", "extra");
    const std::string first = Pack(script(true), "first");
    const TRunResult one = RunOnMachine("\"" + first + "\" " + c.First);
    ASSERT_EQ(one.Status, SetupExit::Installed) << one.Output;
    // Shows that the extra file was really there, so that its absence later means removal. The
    // folder comes from the record because /DIR changes it from case to case.
    ASSERT_TRUE(Exists(Record().Destination + "\\extra.txt"));

    // The changed content tells the second install's program from the first's when it is read back
    // below.
    Put("Sketch.exe", "version 2");
    Pack(script(!c.DropsExtra), "second");
    if (c.Second != nullptr) {
      // Exe names the setup packed last, here the second one.
      const TRunResult two = RunOnMachine("\"" + Exe + "\" " + c.Second);
      ASSERT_EQ(two.Status, SetupExit::Installed) << two.Output;
    } else {
      Start();
      D().Click(TFormsDriver::Find<TControl>("Welcome.Button2"));
      // The page must already show the earlier install's folder before anything is typed, although
      // the script names another one.
      When("Install", [&] {
        EXPECT_EQ(D().Text(TFormsDriver::Find<TControl>("Install.destinationFolder")),
                  c.Destination);
      });
      D().Click(TFormsDriver::Find<TControl>("Install.Button2"));
      D().Click(TFormsDriver::Find<TControl>("finished.Button1"));
      ASSERT_EQ(Finish(), SetupExit::Installed);
    }

    const std::string dest = c.Destination;
    EXPECT_EQ(Read(dest + "\\Sketch.exe"), "version 2");
    for (const std::string& path : c.Gone)
      EXPECT_FALSE(Exists(path)) << path;
    // Only reading the link's target needs the external tool; the other checks run without it.
    if (HaveLnkinfo()) {
      EXPECT_EQ(LinkTarget(links + "\\Sketch.lnk"), dest + "\\Sketch.exe");
    }
    EXPECT_THAT(Entries(), ElementsAre("Sketch"));
    EXPECT_EQ(UninstallString(), UninstallCommand("C:\\WINDOWS", dest, "Sketch"));
    EXPECT_THAT(NamesIn(kRecordFolder), ElementsAre("Sketch.txt"));
    const TInstallRecord record = Record();
    EXPECT_EQ(record.Destination, dest);
    const std::vector<std::string> items = Items(record);
    // Exactly one when the second payload has the file: an item carried over from the earlier
    // record beside the new one would make two.
    EXPECT_EQ(std::count(items.begin(), items.end(), "File " + dest + "\\extra.txt"),
              c.DropsExtra ? 0 : 1);
    ExpectFilesAsRecorded(record);
    EXPECT_THAT(PrivateFolders(), IsEmpty());
  }
}

} // namespace

namespace {

// What Windows' list of installed programs shows comes from the script; a value the
// script does not give is not written at all.
TEST_F(E2ETest, TheEntryTellsWindowsWhatTheScriptSays) {
  ASSERT_TRUE(sys::ForceDirectories("C:\\Program Files"));
  // Together with Brushes.dat this gives 5000 bytes, the lower bound for the size check further
  // down.
  Put("Paint.exe", std::string(3000, 'p'));
  Put("Paint.ico", "an icon");
  Put("Brushes.dat", std::string(2000, 'b'));
  // The first case gives both Publisher and Company Name, and Publisher wins. The second gives
  // only the company, which then stands as publisher, and the icon falls back to the application's
  // executable.
  struct Case {
    const char* Name;
    std::vector<std::string> Extra;
    std::map<std::string, std::string> Values; // "<no value>": not written
  } cases[] = {
      {"all of it",
       {"Application Version=2.4.1", "Publisher=Paint Works", "Company Name=Paint Ltd",
        "Application Icon=Paint.ico", "Install<Program Files=Paint.ico",
        "Company URL=https://paint.example", "Help URL=https://paint.example/help"},
       {{"DisplayVersion", "2.4.1"},
        {"Publisher", "Paint Works"},
        {"DisplayIcon", "C:\\Program Files\\Paint\\Paint.ico,0"},
        {"URLInfoAbout", "https://paint.example"},
        {"HelpLink", "https://paint.example/help"}}},
      {"the company as publisher, the program as icon",
       {"Company Name=Paint Ltd"},
       {{"DisplayVersion", "<no value>"},
        {"Publisher", "Paint Ltd"},
        {"DisplayIcon", "C:\\Program Files\\Paint\\Paint.exe,0"},
        {"URLInfoAbout", "<no value>"},
        {"HelpLink", "<no value>"}}},
  };
  // The machine is not renewed between the cases. The "<no value>" expectations of the second hold
  // only because the uninstall at the end of the first took its key away.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> lines = {"Install<Program Files=Paint.exe",
                                      "Install<Program Files=Brushes.dat",
                                      "Application Name=Paint",
                                      "Application Executable=Paint.exe",
                                      "DestinationDir=Program Files\\Paint", "uninstall=1"};
    lines.insert(lines.end(), c.Extra.begin(), c.Extra.end());
    // The setup's name hangs on the first letter of the case's name: "all of it" gives "all", the
    // other gives "some". A new case starting with 'a' would share the first one's name.
    const std::string exe = Pack(Lines(lines), c.Name[0] == 'a' ? "all" : "some");
    const TRunResult r = RunOnMachine("\"" + exe + "\" /SILENT");
    ASSERT_EQ(r.Status, 0) << r.Output;
    const std::string key = std::string(kUninstallKey) + "\\Paint";
    const auto value = [&](const char* name) {
      return RegistryValue(sys::HKEY_LOCAL_MACHINE, key, name);
    };
    for (const auto& [name, expected] : c.Values)
      EXPECT_EQ(value(name.c_str()), expected) << name;
    const std::string uninstall = value("UninstallString");
    EXPECT_EQ(value("QuietUninstallString"), uninstall + " /SILENT");
    EXPECT_EQ(value("InstallLocation"), "C:\\Program Files\\Paint");
    // Only the length is checked, as the date itself changes with the day of the run.
    EXPECT_EQ(value("InstallDate").size(), 8u);
    sys::TRegistry reg;
    reg.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    // The bytes of every file the install placed, as its record lists them, in KiB.
    TInstallRecord record;
    std::string error;
    ASSERT_TRUE(ReadInstallRecord(InstallRecordPath("C:\\WINDOWS", "Paint"), record, error))
        << error;
    int64_t bytes = 0;
    for (const TRecordItem& item : record.Items)
      if (item.Kind == TRecordKind::File || item.Kind == TRecordKind::Shared) bytes += item.Size;
    // A lower bound, since the sum also takes in the uninstaller, whose size depends on the build.
    EXPECT_GE(bytes, 5000);
    // Rounded up to whole KiB: 5120 bytes give 6143 / 1024 = 5, and 5121 give 6144 / 1024 = 6.
    EXPECT_EQ(reg.ReadInteger("EstimatedSize"), static_cast<uint32_t>((bytes + 1023) / 1024));
    EXPECT_EQ(reg.ReadInteger("NoModify"), 1u);
    EXPECT_EQ(reg.ReadInteger("NoRepair"), 1u);
    // Closed before the uninstaller runs, so the test does not hold open the key that is about to
    // be deleted.
    reg.CloseKey();

    // The uninstaller takes every one of them with the key.
    const TRunResult wipe = RunOnMachine(uninstall + " /SILENT");
    EXPECT_EQ(wipe.Status, 0) << wipe.Output;
    EXPECT_FALSE(KeyExists(sys::HKEY_LOCAL_MACHINE, key));
  }
}

} // namespace
