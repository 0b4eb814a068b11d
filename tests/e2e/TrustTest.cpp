// What a user can count on, whatever the setup meets: the folder the setup lies in is only
// read; each run stages in a folder of its own that goes with the run; one setup runs at a
// time; a payload that does not stage whole installs nothing; a disk that fills up never
// leaves a short file under a final name; names from a payload stay inside the staging
// folder; and a step that fails is reported, with the rest of the install done and
// removable. Setups built by tessaly-pack (or by hand where the builder refuses), run as
// programs on the emulated machine or walked through the wizard in this process.
#include "E2EFixture.h"

#include "app/SetupRun.h"
#include "app/Unit1.h"
#include "app/global.h"
#include "platform/forms/Forms.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/MachineLock.h"
#include "platform/sys/Registry.h"
#include "platform/sys/UiHooks.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;
using namespace e2e;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const char* const kDest = "C:\\Program Files\\Sketch";
const char* const kAlreadyRunning =
    "Another setup is running. Wait for it to finish, then try again.";

// Bytes that no compressor can shrink (a fixed sequence, the same on every run).
std::string Noise(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 0x12345678u;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// Polls until `done` holds; false when it did not within a minute (a hung run, never a
// slow one).
bool WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A tmpfs of a given size over a host folder while the object lives.
class TSmallDisk {
public:
  TSmallDisk(const std::string& hostFolder, size_t bytes) : FPath(hostFolder) {
    fs::create_directories(hostFolder);
    const std::string command = "mount -t tmpfs -o size=" + std::to_string(bytes) +
                                " tessaly-small-disk '" + hostFolder + "' 2>/dev/null";
    FMounted = std::system(command.c_str()) == 0;
  }
  ~TSmallDisk() {
    if (FMounted) std::system(("umount '" + FPath + "'").c_str());
  }
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool Mounted() const { return FMounted; }

private:
  std::string FPath;
  bool FMounted = false;
};

class TrustTest : public E2ETest {
protected:
  void TearDown() override {
    unsetenv("TESSALY_REGISTER_LOG");
    Disks.clear(); // before the machine's folder goes
    E2ETest::TearDown();
  }

  // A user's own files beside the setup, some named like the setup's: a run that read
  // the script or the payload's copy from there, or staged there, would show it.
  void PutUsersFiles(const std::string& folder = "setup") const {
    const std::string dir = Work + "/" + folder + "/";
    testing_support::WriteHostText(dir + "readme.txt", "the user's own notes");
    testing_support::WriteHostText(dir + "backup.zip", std::string("PK\x03\x04", 4) + "mine");
    testing_support::WriteHostText(dir + "autorun1.inf", Lines({"Application Name=Someone Else",
                                                                "Install<Program Files=readme.txt",
                                                                "DestinationDir=Elsewhere"}));
  }
  std::map<std::string, std::string> SetupFolder(const std::string& folder = "setup") const {
    return FolderSnapshot(Work + "/" + folder);
  }
  // Mounts a tmpfs of `bytes` over a host folder for the rest of the case; false (and the
  // case skipped, failed under CI=true) where mounting is not permitted.
  bool SmallDisk(const std::string& hostFolder, size_t bytes) {
    Disks.push_back(std::make_unique<TSmallDisk>(hostFolder, bytes));
    return Disks.back()->Mounted();
  }
  static std::string UninstallEntry(const std::string& app, const std::string& name) {
    return RegistryValue(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + app, name);
  }
  static bool HasEntry(const std::string& app) {
    return KeyExists(sys::HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + app);
  }
  TRunResult RunSetup(const std::string& switches, const std::string& currentDir = "") const {
    return RunOnMachine("\"" + Exe + "\" " + switches, "", currentDir);
  }
  // The names in a folder of the machine, sorted ("<none>" when it is missing).
  static std::vector<std::string> NamesIn(const std::string& windowsFolder) {
    const std::string host = sys::HostPath(windowsFolder);
    if (host.empty() || !fs::is_directory(host)) return {"<none>"};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(host))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<std::unique_ptr<TSmallDisk>> Disks;
};

// ---- The setup's folder is only read ------------------------------------------------

TEST_F(TrustTest, TheSetupsFolderIsOnlyReadWhicheverWayTheRunEnds) {
  enum class TWay { Program, WizardCancelled };
  struct TCase {
    const char* What;
    TWay Way;
    const char* Switches;
    int32_t Status;
    const char* Said; // part of what the run printed
  };
  const TCase cases[] = {
      {"installed", TWay::Program, "/SILENT /PASSWORD=secret", SetupExit::Installed,
       "== Installation Complete =="},
      {"cancelled in the wizard", TWay::WizardCancelled, "", SetupExit::Cancelled, ""},
      {"a wrong password", TWay::Program, "/VERYSILENT /PASSWORD=wrong", SetupExit::NotStaged, ""},
      {"a destination under a file", TWay::Program,
       "/SILENT /PASSWORD=secret /DIR=C:\\Blocked\\Sketch", SetupExit::InstallFailed,
       "Unable to create the directory you specified."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    SetUp();
    Put("Sketch.exe", "the program");
    Put("readme.txt", "the maker's readme");
    Pack(Lines({"Install<Program Files=Sketch.exe", "Install<Program Files=readme.txt",
                "Application Name=Sketch", "DestinationDir=Program Files\\Sketch", "uninstall=1"}),
         "setup", {"--password", "secret"});
    testing_support::WriteFile("C:\\Blocked", "a file where the folder would go");
    PutUsersFiles();
    const auto before = SetupFolder();

    if (c.Way == TWay::Program) {
      const TRunResult run = RunSetup(c.Switches);
      EXPECT_EQ(run.Status, c.Status) << run.Output;
      EXPECT_THAT(run.Output, HasSubstr(c.Said));
    } else {
      Start();
      D().AnswerInput(true, "secret");
      When("Welcome", [&] {
        // Staged in the run's own folder, from the setup's payload, not from beside it.
        EXPECT_EQ(StagingDir(), ::StagingDir);
        EXPECT_EQ(Read(StagingDir() + "readme.txt"), "the maker's readme");
        EXPECT_THAT(Read(StagingDir() + "autorun1.inf"), HasSubstr("Application Name=Sketch"));
      });
      D().Click(TFormsDriver::Find<TControl>("Welcome.Button1"));
      D().AnswerConfirm(mrOk);
      EXPECT_EQ(Finish(), c.Status);
    }

    EXPECT_EQ(SetupFolder(), before);
    EXPECT_THAT(PrivateFolders(), IsEmpty());
    const bool installed = c.Status == SetupExit::Installed;
    EXPECT_EQ(Read(std::string(kDest) + "\\readme.txt"),
              installed ? "the maker's readme" : "<none>");
    EXPECT_EQ(HasEntry("Sketch"), installed);
    EXPECT_FALSE(HasEntry("Someone Else"));
  }
}

// ---- A read-only medium -------------------------------------------------------------

TEST_F(TrustTest, ASetupOnAReadOnlyDiscInstalls) {
  for (const bool wizard : {false, true}) {
    SCOPED_TRACE(wizard ? "walked through the wizard" : "run as a program, /SILENT");
    TearDown();
    SetUp();
    testing_support::WriteHostText(Machine->HostRoot() + "/drives.ini",
                                   "[E:]\nPath=" + Work + "/cdrom\nType=cdrom\nLabel=SKETCH\n");
    Put("Sketch.exe", "the program");
    Pack(Lines({"Install<Program Files=Sketch.exe", "Application Name=Sketch",
                "DestinationDir=Program Files\\Sketch", "uninstall=1"}),
         "cdrom");
    PutUsersFiles("cdrom");
    Exe = "E:\\setup";
    // The disc takes nothing: not a folder, not a change to a file.
    ASSERT_FALSE(sys::CreateDirectoryA("E:\\probe"));
    ASSERT_FALSE(sys::DeleteFileA("E:\\readme.txt"));
    const auto before = SetupFolder("cdrom");

    if (wizard) {
      Start();
      WalkToFinish();
      EXPECT_EQ(Finish(), SetupExit::Installed);
      EXPECT_THAT(DialogLines(), IsEmpty());
    } else {
      const TRunResult run = RunSetup("/SILENT");
      EXPECT_EQ(run.Status, SetupExit::Installed) << run.Output;
    }
    EXPECT_EQ(Read(std::string(kDest) + "\\Sketch.exe"), "the program");
    EXPECT_EQ(UninstallEntry("Sketch", "UninstallString"),
              "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Sketch\" \"Sketch\"");
    EXPECT_EQ(SetupFolder("cdrom"), before);
    EXPECT_THAT(PrivateFolders(), IsEmpty());
  }
}

// ---- One setup at a time ------------------------------------------------------------

TEST_F(TrustTest, ASecondSetupWaitsForTheFirstThenInstalls) {
  const std::string order = Work + "/order.txt";
  const std::string go = Work + "/go";
  Put("First.exe", "first");
  PutProgram("hold.sh", "echo first started >> '" + order + "'\nwhile [ ! -e '" + go +
                            "' ]; do sleep 0.05; done\necho first ends >> '" + order + "'\n");
  const std::string first =
      Pack(Lines({"Install<Program Files=First.exe", "Application Name=First", "uninstall=1",
                  "DestinationDir=Program Files\\First", "AutoOpen=hold.sh"}),
           "first");
  Put("Second.exe", "second");
  PutProgram("note.sh", "echo second ran >> '" + order + "'\n");
  const std::string second =
      Pack(Lines({"Install<Program Files=Second.exe", "Application Name=Second", "uninstall=1",
                  "DestinationDir=Program Files\\Second", "AutoOpen=note.sh"}),
           "second");

  TRunning one = StartOnMachine("\"" + first + "\" /SILENT");
  // Whatever happens below, the first setup is let go and waited for.
  struct TRelease {
    std::string Go;
    ~TRelease() { testing_support::WriteHostText(Go, ""); }
  } release{go};
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(order); })) << one.OutputSoFar();

  TRunning two = StartOnMachine("\"" + second + "\" /SILENT");
  const std::string waiting = "another setup is running; waiting";
  ASSERT_TRUE(WaitUntil([&] { return two.OutputSoFar().find(waiting) != std::string::npos; }))
      << two.OutputSoFar();
  // The second one waits before it stages anything.
  EXPECT_EQ(PrivateFolders().size(), 1u);
  EXPECT_FALSE(Exists("C:\\Program Files\\Second"));

  testing_support::WriteHostText(go, "");
  const TRunResult r1 = Wait(one);
  const TRunResult r2 = Wait(two);
  EXPECT_EQ(r1.Status, SetupExit::Installed) << r1.Output;
  EXPECT_EQ(r2.Status, SetupExit::Installed) << r2.Output;
  EXPECT_THAT(r1.Output, Not(HasSubstr(waiting)));
  EXPECT_EQ(testing_support::ReadHostText(order), "first started\nfirst ends\nsecond ran\n");
  EXPECT_EQ(Read("C:\\Program Files\\First\\First.exe"), "first");
  EXPECT_EQ(Read("C:\\Program Files\\Second\\Second.exe"), "second");
  EXPECT_TRUE(HasEntry("First"));
  EXPECT_TRUE(HasEntry("Second"));
  EXPECT_THAT(PrivateFolders(), IsEmpty());
}

TEST_F(TrustTest, AWizardWhileAnotherSetupRunsSaysSoAndEndsWithFive) {
  Put("Sketch.exe", "the program");
  Pack(Lines({"Install<Program Files=Sketch.exe", "Application Name=Sketch",
              "DestinationDir=Program Files\\Sketch", "uninstall=1"}));
  PutUsersFiles();
  const auto folder = SetupFolder();
  const auto machine = Snapshot();
  {
    sys::TMachineLock other("Tessaly-Installer.Setup");
    ASSERT_TRUE(other.Acquire(0));
    Start();
    D().AnswerMessage(sys::IDOK);
    EXPECT_EQ(Finish(), SetupExit::AlreadyRunning);
    EXPECT_THAT(DialogLines(),
                ElementsAre(std::string("message|installer|") + kAlreadyRunning + "|OK"));
    EXPECT_FALSE(TFormsDriver::FindForm("Welcome")->Visible());
    EXPECT_THAT(PrivateFolders(), IsEmpty());
    EXPECT_THAT(Differences(machine, Snapshot()), IsEmpty());
    EXPECT_EQ(SetupFolder(), folder);
  }
  // Once the other one is done, the same setup installs.
  const TRunResult run = RunSetup("/VERYSILENT");
  EXPECT_EQ(run.Status, SetupExit::Installed) << run.Output;
  EXPECT_EQ(Read(std::string(kDest) + "\\Sketch.exe"), "the program");
}

// ---- Full disks ---------------------------------------------------------------------

// Staging on a full disk ends the run with nothing installed; placing on a full disk fails
// that file alone, which keeps what was there, and no part of a copy lies under any name.
TEST_F(TrustTest, AFullDiskFailsHonestly) {
  enum class TWhere { Temp, Destination };
  struct TCase {
    const char* What;
    TWhere Where;
    size_t DiskBytes;
    bool RoomForTheCopy; // the disk holds DiskBytes more than the payload's copy
    size_t BigBytes;     // zeros: a few kilobytes packed
    size_t NoiseBytes;   // an incompressible file in the payload (0: none)
    int32_t Status;
    const char* Said;
  };
  constexpr size_t kMiB = 1024 * 1024;
  const TCase cases[] = {
      {"the payload's copy does not fit", TWhere::Temp, 64 * 1024, false, 2 * kMiB, 256 * 1024,
       SetupExit::NotStaged, "The setup could not copy its files into C:\\WINDOWS\\TEMP\\tessaly-"},
      {"an entry does not fit", TWhere::Temp, 192 * 1024, true, 2 * kMiB + 1, 0,
       SetupExit::NotStaged, "\\files\\big.bin: it could not be written (is the disk full?)"},
      // Its last write fills the write buffer exactly: no bytes are left for the final
      // flush, whose failure would tell.
      {"an entry of whole write buffers does not fit", TWhere::Temp, 192 * 1024, true, 2 * kMiB, 0,
       SetupExit::NotStaged, "\\files\\big.bin: it could not be written (is the disk full?)"},
      {"a placed file does not fit", TWhere::Destination, 256 * 1024, false, 2 * kMiB, 0,
       SetupExit::InstallFailed, "could not copy C:\\WINDOWS\\TEMP\\tessaly-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TearDown();
    SetUp();
    Put("small.txt", "small");
    Put("big.bin", std::string(c.BigBytes, '\0'));
    Put("after.txt", "after");
    std::vector<std::string> script = {"Install<Program Files=small.txt",
                                       "Install<Program Files=big.bin",
                                       "Install<Program Files=after.txt", "Application Name=Sketch",
                                       "DestinationDir=Program Files\\Sketch"};
    if (c.NoiseBytes > 0) {
      Put("noise.bin", Noise(c.NoiseBytes));
      script.push_back("Install<Program Files=noise.bin");
    }
    Pack(Lines(script), "setup", {"--no-uninstaller"});
    std::string switches = "/SILENT";
    if (c.Where == TWhere::Temp) {
      // The copy runs from a fixed offset of the setup file to its end.
      const size_t copy =
          static_cast<size_t>(fs::file_size(sys::HostPath(Exe)) - ArchiveCopyOffset);
      if (!SmallDisk(sys::HostPath(kTemp), c.DiskBytes + (c.RoomForTheCopy ? copy : 0)))
        TESSALY_SKIP_MISSING("mounting a tmpfs (needs root)");
    } else {
      const std::string disk = Work + "/disk-d";
      if (!SmallDisk(disk, c.DiskBytes)) TESSALY_SKIP_MISSING("mounting a tmpfs (needs root)");
      testing_support::WriteHostText(Machine->HostRoot() + "/drives.ini",
                                     "[D:]\nPath=" + disk + "\nType=fixed\n");
      ASSERT_TRUE(sys::ForceDirectories("D:\\Sketch"));
      testing_support::WriteFile("D:\\Sketch\\big.bin", "the old version");
      switches += " /DIR=D:\\Sketch";
    }
    const auto before = Snapshot();
    const auto folder = SetupFolder();

    const TRunResult run = RunSetup(switches);
    EXPECT_EQ(run.Status, c.Status) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr(c.Said));
    EXPECT_THAT(PrivateFolders(), IsEmpty());
    EXPECT_EQ(SetupFolder(), folder);
    if (c.Where == TWhere::Temp) {
      EXPECT_THAT(Differences(before, Snapshot()), IsEmpty());
    } else {
      EXPECT_THAT(run.Output, HasSubstr("\\files\\big.bin to D:\\Sketch\\big.bin: There is not "
                                        "enough space on the disk.\n"));
      EXPECT_EQ(Read("D:\\Sketch\\big.bin"), "the old version");
      EXPECT_EQ(Read("D:\\Sketch\\small.txt"), "small");
      EXPECT_EQ(Read("D:\\Sketch\\after.txt"), "after");
      EXPECT_EQ(NamesIn("D:\\Sketch"),
                (std::vector<std::string>{"after.txt", "autorun1.inf", "big.bin", "small.txt"}));
    }
  }
}

// ---- A damaged payload --------------------------------------------------------------

// One byte of an entry's packed data changed in the setup file: staging fails on it, with
// its name in the message, and the machine stays as it was.
TEST_F(TrustTest, ADamagedPayloadInstallsNothing) {
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += "Chapter " + std::to_string(i) + ": on the migration of swallows.\r\n";
  for (const char* entry : {"thesis.doc", "autorun1.inf"}) {
    SCOPED_TRACE(entry);
    TearDown();
    SetUp();
    Put("thesis.doc", text);
    Pack(Lines({"Install<Program Files=thesis.doc", "Application Name=Sketch",
                "DestinationDir=Program Files\\Sketch", "uninstall=1"}));
    // The entry's data, found through the payload's central directory.
    const std::string host = sys::HostPath(Exe);
    std::string setup = testing_support::ReadHostText(host);
    ASSERT_GT(setup.size(), 22u);
    const auto u16 = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<uint8_t>(setup[at]) |
                                   static_cast<uint8_t>(setup[at + 1]) << 8);
    };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const size_t end = setup.size() - 22;
    ASSERT_EQ(u32(end), 0x5DC0u);
    const size_t centralAt = end - u32(end + 12);
    const size_t base = centralAt - u32(end + 16);
    size_t data = 0, packed = 0;
    uint32_t method = 0;
    for (size_t at = centralAt; at < end;) {
      ASSERT_EQ(u32(at), 0x3E9u);
      const uint32_t n = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
      if (setup.compare(at + 46, n, entry) == 0) {
        method = u16(at + 10);
        packed = u32(at + 20);
        const size_t local = base + u32(at + 42);
        data = local + 30 + u16(local + 26) + u16(local + 28);
      }
      at += 46 + n + extra + comment;
    }
    ASSERT_NE(data, 0u) << entry << " is not in the payload";
    EXPECT_EQ(method, 8u); // deflated
    setup[data + packed / 2] = static_cast<char>(setup[data + packed / 2] ^ 0x01);
    testing_support::WriteHostText(host, setup);
    const auto before = Snapshot();

    const TRunResult run = RunSetup("/SILENT");
    EXPECT_EQ(run.Status, SetupExit::NotStaged) << run.Output;
    EXPECT_THAT(run.Output, HasSubstr(entry));
    EXPECT_THAT(run.Output, HasSubstr("Nothing was installed."));
    EXPECT_THAT(Differences(before, Snapshot()), IsEmpty());
    EXPECT_FALSE(HasEntry("Sketch"));
    EXPECT_THAT(PrivateFolders(), IsEmpty());
  }
}

// ---- Names that climb ---------------------------------------------------------------

// A payload made by hand with entry names and script lines that climb out with ".." or
// name a device: every name is taken inside the staging folder or refused. What lies
// where the climbing names would lead is neither read, run, changed nor deleted.
TEST_F(TrustTest, NamesFromThePayloadStayInsideTheStagingFolder) {
  const std::string marks = Work + "/marks.txt";
  const std::string script =
      Lines({"Application Name=Thesis", "DestinationDir=Program Files\\Thesis",
             "Install<Program Files=../../x/thesis.doc", "Install<Program Files=..",
             "Install<System Files=x/..", "Install<Windows Files=CON", "AutoOpen=../../x/tool.sh",
             "AutoOpen=..\\..", "AutoOpen=nul.sh"});
  HandMadeSetup({{"autorun1.inf", script},
                 {"../../x/thesis.doc", "the payload's thesis"},
                 {"..\\..\\x\\tool.sh", "#!/bin/sh\necho payload >> '" + marks + "'\n"}});
  // Where "../../x" leads from the run's staging folder (TEMP\tessaly-...\files).
  ASSERT_TRUE(sys::ForceDirectories(std::string(kTemp) + "\\x"));
  const std::string outsideDoc = std::string(kTemp) + "\\x\\thesis.doc";
  const std::string outsideTool = std::string(kTemp) + "\\x\\tool.sh";
  testing_support::WriteFile(outsideDoc, "the user's thesis");
  testing_support::WriteFile(outsideTool, "#!/bin/sh\necho outside >> '" + marks + "'\n");
  const auto before = Snapshot();

  const TRunResult run = RunSetup("/SILENT");
  EXPECT_EQ(run.Status, SetupExit::InstallFailed) << run.Output;
  EXPECT_THAT(run.Output, HasSubstr("the installation of Thesis completed with problems:\n"
                                    "  The line 'Install<Program Files=..' names no file that may "
                                    "be installed ('..')\n"
                                    "  The line 'Install<System Files=x/..' names no file that may "
                                    "be installed ('x/..')\n"
                                    "  The line 'Install<Windows Files=CON' names no file that may "
                                    "be installed ('CON')\n"
                                    "  The line 'AutoOpen=..\\..' names no program that may be run "
                                    "('..\\..')\n"
                                    "  The line 'AutoOpen=nul.sh' names no program that may be run "
                                    "('nul.sh')\n"));
  EXPECT_EQ(testing_support::ReadHostText(marks), "payload\n");
  EXPECT_EQ(Read(outsideDoc), "the user's thesis");
  EXPECT_EQ(Read(outsideTool), "#!/bin/sh\necho outside >> '" + marks + "'\n");
  EXPECT_EQ(Read("C:\\Program Files\\Thesis\\thesis.doc"), "the payload's thesis");
  EXPECT_THAT(Differences(before, Snapshot()),
              ElementsAre("+ drive_c/Program Files/Thesis/",
                          "+ drive_c/Program Files/Thesis/autorun1.inf",
                          "+ drive_c/Program Files/Thesis/thesis.doc"));
  EXPECT_THAT(PrivateFolders(), IsEmpty());
}

// ---- One file, several lines --------------------------------------------------------

TEST_F(TrustTest, AFileNamedByTwoKindsOfLineLandsInBothPlaces) {
  const std::string recorder = testing_support::TestData("install/recorder_host.so");
  E2E_REQUIRE(fs::exists(recorder), "install/recorder_host.so (make_testdata)");
  const std::string registered = Work + "/registered.txt";
  setenv("TESSALY_REGISTER_LOG", registered.c_str(), 1);
  PutCopy("lib.dll", recorder);
  Pack(Lines({"Install<Program Files=lib.dll", "Install<System Files=lib.dll",
              "Application Name=Sketch", "DestinationDir=Program Files\\Sketch", "uninstall=1"}));
  EXPECT_THAT(PackOutput, HasSubstr("'lib.dll' is placed by"));

  const TRunResult run = RunSetup("/SILENT");
  EXPECT_EQ(run.Status, SetupExit::Installed) << run.Output;
  const std::string bytes = testing_support::ReadHostText(recorder);
  EXPECT_EQ(Read(std::string(kDest) + "\\lib.dll"), bytes);
  EXPECT_EQ(Read("C:\\WINDOWS\\SYSTEM32\\lib.dll"), bytes);
  // Each placed copy registered itself.
  EXPECT_EQ(testing_support::ReadHostText(registered),
            sys::HostPath(std::string(kDest) + "\\lib.dll") + "\n" +
                sys::HostPath("C:\\WINDOWS\\SYSTEM32\\lib.dll") + "\n");
  EXPECT_THAT(PrivateFolders(), IsEmpty());
}

// ---- A relative /DIR= ---------------------------------------------------------------

// A relative folder counts from where the setup was started; the uninstall entry names the
// full folder, so its uninstall string works from anywhere. One that climbs above the
// root is a bad command line, and nothing happens.
TEST_F(TrustTest, ARelativeDirCountsFromTheCurrentFolder) {
  struct TCase {
    const char* CurrentDir;
    const char* Dir;
    const char* Destination; // null: refused
  };
  const TCase cases[] = {
      {"C:\\Work", "MyApp", "C:\\Work\\MyApp"},
      {"C:\\Work\\Sub", "..\\Apps\\.\\Mine\\", "C:\\Work\\Apps\\Mine"},
      {"C:\\Work", "\\Rooted\\App", "C:\\Rooted\\App"},
      {"C:\\Work", "C:Drive", "C:\\Work\\Drive"},
      {"C:\\Work", "..\\..\\..\\..\\..", nullptr},
      {"C:\\Work\\Sub", "Deeper\\..\\..\\..\\..\\Up", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.CurrentDir) + " /DIR=" + c.Dir);
    TearDown();
    SetUp();
    Put("Sketch.exe", "the program");
    Pack(Lines({"Install<Program Files=Sketch.exe", "Application Name=Sketch",
                "DestinationDir=Program Files\\Sketch", "uninstall=1"}));
    ASSERT_TRUE(sys::ForceDirectories(c.CurrentDir));
    const auto before = Snapshot();

    const TRunResult run = RunSetup(std::string("/VERYSILENT /DIR=") + c.Dir, c.CurrentDir);
    EXPECT_THAT(PrivateFolders(), IsEmpty());
    if (c.Destination == nullptr) {
      EXPECT_EQ(run.Status, SetupExit::BadCommandLine) << run.Output;
      EXPECT_THAT(run.Output, HasSubstr("cannot be made a full path"));
      EXPECT_THAT(Differences(before, Snapshot()), IsEmpty());
      continue;
    }
    EXPECT_EQ(run.Status, SetupExit::Installed) << run.Output;
    EXPECT_EQ(Read(std::string(c.Destination) + "\\Sketch.exe"), "the program");
    const std::string uninstall = UninstallEntry("Sketch", "UninstallString");
    EXPECT_EQ(uninstall,
              std::string("C:\\WINDOWS\\tesswipe.exe \"") + c.Destination + "\" \"Sketch\"");
    const TRunResult wipe = RunOnMachine(uninstall + " /SILENT");
    EXPECT_EQ(wipe.Status, 0) << wipe.Output;
    EXPECT_FALSE(Exists(c.Destination));
    EXPECT_FALSE(HasEntry("Sketch"));
  }
}

// ---- A program that cannot start ----------------------------------------------------

// The uninstall entry is written before the programs run: when one cannot start, the
// install still ends removable, and its uninstall string removes it.
TEST_F(TrustTest, AProgramThatCannotStartLeavesAWorkingUninstallEntry) {
  const std::string ran = Work + "/ran.txt";
  Put("Sketch.exe", "the program");
  Put("notes.bat", "echo for the command interpreter\r\n");
  PutProgram("after.sh", "echo after >> '" + ran + "'\n");
  Pack(Lines({"Install<Program Files=Sketch.exe", "Application Name=Sketch",
              "DestinationDir=Program Files\\Sketch", "uninstall=1", "AutoOpen=notes.bat",
              "AutoOpen=after.sh"}));
  const auto before = Snapshot();

  const TRunResult run = RunSetup("/SILENT");
  EXPECT_EQ(run.Status, SetupExit::InstallFailed) << run.Output;
  EXPECT_THAT(run.Output, HasSubstr("the installation of Sketch completed with problems:\n"
                                    "  Failed to excecute program C:\\WINDOWS\\TEMP\\tessaly-"));
  EXPECT_THAT(run.Output, HasSubstr("\\files\\notes.bat. Error Code 193\n"));
  EXPECT_EQ(testing_support::ReadHostText(ran), "after\n");
  EXPECT_EQ(Read(std::string(kDest) + "\\Sketch.exe"), "the program");
  const std::string uninstall = UninstallEntry("Sketch", "UninstallString");
  EXPECT_EQ(uninstall, "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Sketch\" \"Sketch\"");

  const TRunResult wipe = RunOnMachine(uninstall + " /SILENT");
  EXPECT_EQ(wipe.Status, 0) << wipe.Output;
  auto after = Snapshot();
  // The uninstaller stays in the Windows folder, as after every install.
  EXPECT_EQ(after.erase("drive_c/WINDOWS/tesswipe.exe"), 1u);
  EXPECT_THAT(Differences(before, after), IsEmpty());
}

// ---- Who may start programs ---------------------------------------------------------

TEST_F(TrustTest, OnlyARunSomeoneCanSeeStartsTheProgramsOfTheScript) {
  struct TCase {
    const char* Switch;
    bool Started;
  };
  for (const TCase& c : {TCase{"/SILENT", true}, TCase{"/VERYSILENT", false}}) {
    SCOPED_TRACE(c.Switch);
    TearDown();
    SetUp();
    const std::string ran = Work + "/ran.txt";
    Put("Sketch.exe", "the program");
    PutProgram("welcome.sh", "echo started >> '" + ran + "'\n");
    Pack(Lines({"Install<Program Files=Sketch.exe", "Application Name=Sketch",
                "DestinationDir=Program Files\\Sketch", "uninstall=1", "AutoOpen=welcome.sh"}));
    const TRunResult run = RunSetup(c.Switch);
    EXPECT_EQ(run.Status, SetupExit::Installed) << run.Output;
    EXPECT_EQ(testing_support::ReadHostText(ran), c.Started ? "started\n" : "");
    EXPECT_EQ(Read(std::string(kDest) + "\\Sketch.exe"), "the program");
    EXPECT_TRUE(HasEntry("Sketch"));
    EXPECT_THAT(PrivateFolders(), IsEmpty());
  }
}

} // namespace
