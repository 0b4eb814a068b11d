// The removal of an earlier build's install, whose entry names the destination alone: the
// script copy in the destination says what the install placed. And the uninstaller's
// command line.
#include "WipeFixture.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/Registry.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// True for a file or a folder, so an EXPECT_FALSE on it fails whichever of the two is left at the
// path.
bool Exists(const std::string& path) {
  return sys::FileExists(path) || sys::DirectoryExists(path);
}

// Compares the whole machine before the install with the state after the removal, so a leftover
// that no single check names still fails the test.
TEST_F(WipeTest, RoundTripLeavesOnlyTheSharedFilesAndTheUninstaller) {
  const auto before = Snapshot();
  EarlierInstall(Dest, SampleScript());
  // The link's name holds a comma, the same character that parts target from name in an AddTarget
  // line. Asserting it here shows that there was something to remove before its absence is
  // checked.
  ASSERT_TRUE(Exists(ShellFolder() + "\\" + AppName + "\\Read me, first.lnk"));
  ASSERT_TRUE(KeyExists(AppName));
  const std::string log = machine.Path("wipe log.txt");

  // The quotes enclose the whole /LOG= word because the log's path has a blank, which would
  // otherwise end the word at "wipe".
  EXPECT_EQ(Wipe("\"" + Dest + "\" \"/LOG=" + log + "\""), wsRemoved);

  EXPECT_EQ(view.Questions,
            std::vector<std::string>{"Remove " + AppName + " and all of its components?"});
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_EQ(view.Messages[0], AppName + " was removed from your computer.");
  EXPECT_FALSE(KeyExists(AppName));
  EXPECT_FALSE(Exists(Dest));
  EXPECT_FALSE(Exists(ShellFolder() + "\\" + AppName));
  // Only the application's own subfolder goes; the shell folder around it belongs to the user and
  // stays.
  EXPECT_TRUE(Exists(ShellFolder()));
  EXPECT_TRUE(sys::FileExists(WindowsDir() + "\\tesswipe.exe"));
  EXPECT_TRUE(sys::FileExists(SystemDir() + "\\" + SharedDll));
  const std::string logText = ReadFile(log);
  for (const char* line : {"Removed shortcut ", "Removed file ", "Removed folder ",
                           "Removed registry key HKEY_LOCAL_MACHINE\\"})
    EXPECT_NE(logText.find(line), std::string::npos) << line << " in\n" << logText;

  // The machine is as before, but for the log and the shared files.
  auto after = Snapshot();
  // erase returns the iterator after the removed entry, so the loop steps forward only in the
  // other branch; advancing an erased iterator would be undefined. Only the later snapshot is
  // filtered: if one of these files had existed before the install, the comparison below would
  // fail.
  for (auto it = after.begin(); it != after.end();) {
    const bool expected = it->first.find("wipe log.txt") != std::string::npos ||
                          it->first.find("tesswipe.exe") != std::string::npos ||
                          it->first.find(SharedDll) != std::string::npos;
    it = expected ? after.erase(it) : std::next(it);
  }
  EXPECT_EQ(after, before);
}

// A foreign file does not make the removal incomplete: the status is still wsRemoved, and the
// script copy and the entry go. Only the folder stays, and the closing message says so.
TEST_F(WipeTest, AFileTheUserAddedKeepsTheDestination) {
  EarlierInstall(Dest, SampleScript());
  WriteFile(Dest + "\\notes.txt", "mine");

  EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\""), wsRemoved);

  // /SILENT drops the question but not the closing message, which is checked below.
  EXPECT_TRUE(view.Questions.empty());
  EXPECT_EQ(ReadFile(Dest + "\\notes.txt"), "mine");
  EXPECT_FALSE(Exists(Dest + "\\Hello.exe"));
  EXPECT_FALSE(Exists(Dest + "\\autorun1.inf"));
  EXPECT_FALSE(KeyExists(AppName));
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_NE(view.Messages[0].find("was kept"), std::string::npos) << view.Messages[0];
  // What is left is listed one name to a line, indented by two blanks and without the
  // destination's path.
  EXPECT_NE(view.Messages[0].find("\n  notes.txt"), std::string::npos) << view.Messages[0];
}

TEST_F(WipeTest, CancelRemovesNothing) {
  EarlierInstall(Dest, SampleScript());
  // Taken after the install, unlike the snapshot in the round trip: here the installed state is
  // what has to survive.
  const auto installed = Snapshot();
  // The scripted view answers the confirmation with no, so the question must be asked once and
  // nothing touched after it.
  view.Answer = false;

  EXPECT_EQ(Wipe("\"" + Dest + "\""), wsCancelled);

  EXPECT_EQ(view.Questions.size(), 1u);
  EXPECT_EQ(Snapshot(), installed);
  EXPECT_TRUE(KeyExists(AppName));
}

// Covers a folder that exists without a script copy and one that does not exist. Neither run is
// silent, yet no question may come up, because there is nothing to confirm. The view is not reset
// between them, hence the two messages.
TEST_F(WipeTest, NothingToRemoveWithoutAScriptCopy) {
  ASSERT_TRUE(sys::ForceDirectories(Dest));
  WriteFile(Dest + "\\Hello.exe", "x");
  EXPECT_EQ(Wipe("\"" + Dest + "\""), wsNothing);
  const std::string missing = machine.Path("missing");
  EXPECT_EQ(Wipe('"' + missing + '"'), wsNothing);
  EXPECT_TRUE(view.Questions.empty());
  EXPECT_TRUE(sys::FileExists(Dest + "\\Hello.exe"));
  ASSERT_EQ(view.Messages.size(), 2u);
  EXPECT_NE(view.Messages[0].find("Nothing to remove"), std::string::npos);
}

// A partial removal keeps the script copy and the entry, since a second run needs the copy to
// learn what the install placed. The first run still takes what it can, such as Readme.txt, and
// the second must not count those missing files as failures.
TEST_F(WipeTest, AnItemInUseIsListedAndTheRecordStaysForAnotherTry) {
  EarlierInstall(Dest, SampleScript());
  {
    // The open stream does not share deletion, so Hello.exe cannot be deleted while it lives. The
    // block ends before the second try, which closes the file.
    TFileStream inUse(Dest + "\\Hello.exe", fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\""), wsIncomplete);
  }
  ASSERT_EQ(view.Messages.size(), 1u);
  EXPECT_NE(view.Messages[0].find("could not be removed:\n  " + Dest + "\\Hello.exe"),
            std::string::npos)
      << view.Messages[0];
  EXPECT_TRUE(sys::FileExists(Dest + "\\autorun1.inf"));
  EXPECT_TRUE(KeyExists(AppName));
  EXPECT_FALSE(sys::FileExists(Dest + "\\Readme.txt"));

  EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\""), wsRemoved);
  EXPECT_FALSE(Exists(Dest));
  EXPECT_FALSE(KeyExists(AppName));
}

// An entry belongs to the install whose destination its uninstall string names, not to whichever
// install shares its name. Here the files in the destination go while the key stays.
TEST_F(WipeTest, TheEntryOfAnotherInstallOfTheSameNameStays) {
  EarlierInstall(Dest, SampleScript());
  const std::string other = machine.Path("Elsewhere");
  {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.OpenKey(
        "\\Software\\Microsoft\\Windows\\CurrentVersion\\uninstall\\" + AppName, false));
    // Repoints the entry at another folder, as if a later install of the same application had
    // taken it over.
    registry.WriteString("UninstallString", "C:\\WINDOWS\\tesswipe.exe \"" + other + "\"");
  }
  // The destination is given with a trailing backslash before the closing quote, so the comparison
  // with the entry also has to cope with that form.
  EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\\\""), wsRemoved);
  EXPECT_FALSE(Exists(Dest));
  EXPECT_TRUE(KeyExists(AppName));
}

TEST_F(WipeTest, StartupShortcutsGoButTheStartupFolderStays) {
  std::string startup;
  {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKeyReadOnly(
        "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"));
    // The folder's place is read from the registry, where Shell Folders records it, instead of
    // being assumed.
    startup = registry.ReadString("Startup");
  }
  ASSERT_FALSE(startup.empty());
  // With Folder=Startup the link lies directly in the Startup folder, with no subfolder of the
  // application's. Removing "the link's folder" as well would therefore take the user's Startup
  // folder.
  const std::string link = startup + "\\" + AppName + ".lnk";
  EarlierInstall(Dest, "Install<Program Files=Hello.exe\r\nApplication Name=" + AppName +
                           "\r\nFolder=Startup\r\nAddTarget<Hello.exe," + AppName + "\r\n");
  ASSERT_TRUE(sys::FileExists(link));

  EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\""), wsRemoved);

  EXPECT_FALSE(sys::FileExists(link));
  EXPECT_TRUE(sys::DirectoryExists(startup));
  EXPECT_FALSE(Exists(Dest));
}

// Windows cannot remove a process's current folder: the uninstaller steps out of it.
TEST_F(WipeTest, ARelativeDestinationThatIsTheCurrentFolderGoesToo) {
  EarlierInstall(Dest, SampleScript());
  const std::string before = sys::GetCurrentDir();
  // The current folder belongs to the whole process, so this also affects the uninstaller code
  // that the test runs.
  ASSERT_TRUE(sys::SetCurrentDir(Dest));

  // Resolved from inside the destination, "..\Wipe Test" climbs to the parent and comes back to
  // the same folder. It has to be made absolute before the uninstaller steps out, or it would be
  // read against a different folder.
  EXPECT_EQ(Wipe("/SILENT \"..\\Wipe Test\""), wsRemoved);

  // Put back for the tests that follow in the same process, as the folder that was current has
  // been removed.
  sys::SetCurrentDir(before);
  EXPECT_FALSE(Exists(Dest));
  EXPECT_FALSE(KeyExists(AppName));
}

// A script copy is outside input: whatever paths it names, only file-name parts count,
// inside the destination and the shortcut folder.
TEST_F(WipeTest, AHostileScriptCopyRemovesNothingOutside) {
  const std::string parent = machine.Path("Program Files");
  // Each victim lies where one of the script's lines would lead if its path were followed: two
  // levels up, beside the destination, in the Windows folder, or beside the application's link
  // folder. keep.lnk lies in the shell folder itself, where an application name reduced to nothing
  // would lead.
  const std::vector<std::string> victims = {
      machine.Path("outside.txt"),
      parent + "\\sibling.txt",
      WindowsDir() + "\\" + "wipevictim-" + SharedDll + ".ini",
      ShellFolder() + "\\victim.lnk",
      ShellFolder() + "\\keep.lnk",
  };
  // The subfolder serves two ends: a script line names "sub" as though it were a file, and the
  // user's file in it keeps the destination in place between the runs.
  ASSERT_TRUE(sys::ForceDirectories(Dest + "\\sub"));
  // Index 2 is the file in the Windows folder; inserting a victim ahead of it would track the
  // wrong path.
  Track(victims[2]);
  // Gives the uninstall key an entry of another application, which would be lost if a name such as
  // ".." were followed up from that key.
  EarlierInstall(machine.Path("Other"),
                 "Application Name=" + AppName + " Other\r\nuninstall=1\r\n");
  for (const std::string& v : victims)
    WriteFile(v, "victim");
  WriteFile(Dest + "\\sub\\user.txt", "mine");
  // The forms a path can take to get out: climbing with either slash, relative to a drive, and
  // absolute; then names made only of dots and blanks, and a folder's name. Cut to its last part,
  // "a/../../sibling.txt" is just "sibling.txt" inside the destination, where no such file exists.
  const std::string lines[] = {
      "Install<Program Files=..\\..\\outside.txt",
      "Install<Program Files=..\\sibling.txt",
      "Install<Program Files=C:..\\sibling.txt",
      "Install<Program Files=a/../../sibling.txt",
      "Install<Program Files=" + WindowsDir() + "\\wipevictim-" + SharedDll + ".ini",
      "Install<Program Files=..",
      "Install<Program Files=.",
      "Install<Program Files=sub",
      "Install<Program Files= . . ",
      "Folder=" + FolderKind,
      "AddTarget<x,..\\victim",
      "AddTarget<x,keep",
      "uninstall=1",
  };
  // With a name that reaches out of the shell folder and the uninstall key, then with
  // an ordinary one.
  for (const std::string& appName : {std::string(".."), std::string("..\\..\\Explorer")}) {
    std::string script;
    for (const std::string& line : lines)
      script += line + "\r\n";
    script += "Application Name=" + appName + "\r\n";
    // Written anew for each name, because a successful removal takes the script copy with it.
    WriteFile(Dest + "\\autorun1.inf", script);
    view = TScriptedView();

    EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\""), wsRemoved) << appName;

    for (const std::string& v : victims)
      EXPECT_EQ(ReadFile(v), "victim") << v << " with " << appName;
    EXPECT_EQ(ReadFile(Dest + "\\sub\\user.txt"), "mine");
    EXPECT_TRUE(KeyExists(AppName + " Other"));
  }
  // The links go where the install made them, names as written, and only inside the
  // application's own folder: "keep" there goes; "..\victim" was made beside that folder
  // and stays, and a victim.lnk inside it is no link the install made.
  const std::string appFolder = ShellFolder() + "\\Hostile";
  ASSERT_TRUE(sys::ForceDirectories(appFolder));
  WriteFile(appFolder + "\\victim.lnk", "someone else's");
  // Shares its name with the victim one level up in the shell folder: this one must go and that
  // one must stay.
  WriteFile(appFolder + "\\keep.lnk", "ours");
  std::string script;
  for (const std::string& line : lines)
    script += line + "\r\n";
  WriteFile(Dest + "\\autorun1.inf", script + "Application Name=Hostile\r\n");
  EXPECT_EQ(Wipe("/SILENT \"" + Dest + "\""), wsRemoved);
  EXPECT_FALSE(Exists(appFolder + "\\keep.lnk"));
  EXPECT_EQ(ReadFile(appFolder + "\\victim.lnk"), "someone else's");
  for (const std::string& v : victims)
    EXPECT_EQ(ReadFile(v), "victim") << v;
  EXPECT_TRUE(Exists(Dest + "\\sub\\user.txt"));
}

// An install into the Windows folder itself: its own files go, the shared ones, the
// uninstaller and the folder stay.
TEST_F(WipeTest, InTheWindowsFolderOnlyTheApplicationsOwnFilesGo) {
  const std::string windows = WindowsDir();
  const std::string own = "wipeown-" + SharedDll + ".txt";
  const std::string shared = "wipeshared-" + SharedDll + ".dat";
  for (const std::string& name :
       {own, shared, std::string("tesswipe.exe"), std::string("autorun1.inf")})
    Track(windows + "\\" + name);
  // In this folder, Program Files and Windows Files lead to the same path, so the shared name is
  // listed both ways and its shared listing has to win. tesswipe.exe is listed as the
  // application's own and must stay all the same.
  EarlierInstall(windows, "Install<Program Files=" + own + "\r\nInstall<Program Files=" + shared +
                              "\r\nInstall<Windows Files=" + shared +
                              "\r\nInstall<Program Files=tesswipe.exe\r\nApplication Name=" +
                              AppName + "\r\n");
  ASSERT_TRUE(sys::FileExists(windows + "\\autorun1.inf"));

  EXPECT_EQ(Wipe("/SILENT \"" + windows + "\""), wsRemoved);

  EXPECT_FALSE(sys::FileExists(windows + "\\" + own));
  EXPECT_FALSE(sys::FileExists(windows + "\\autorun1.inf"));
  EXPECT_TRUE(sys::FileExists(windows + "\\" + shared));
  EXPECT_TRUE(sys::FileExists(windows + "\\tesswipe.exe"));
  EXPECT_TRUE(sys::DirectoryExists(windows));
}

// An entry of an earlier build (no application name) installed into one of the user's
// folders: its files go, the folder stays.
TEST_F(WipeTest, WithoutARecordTheUsersFoldersStayToo) {
  const std::string holder = machine.Path("Holder");
  const std::string profile = machine.Path("Profile");
  TScopedEnv profileEnv("USERPROFILE", profile);
  {
    sys::TRegistry registry;
    registry.SetRootKey(sys::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(
        "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", false));
    // The Held folder is never created: being named in the registry is enough to make the folder
    // above it one of the user's.
    registry.WriteString(FolderKind + "Held", holder + "\\Held");
  }
  // Three separate reasons for a folder to stay: it is a shell folder, it holds one, or it is the
  // user's profile. The files the install put there are gone afterwards, so leftovers of its own
  // cannot be what keeps the folder.
  for (const std::string& folder : {ShellFolder(), holder, profile}) {
    EarlierInstall(folder, "Install<Program Files=Hello.exe\r\nApplication Name=" + AppName +
                               "\r\nuninstall=1\r\n");
    view = TScriptedView();

    EXPECT_EQ(Wipe("/SILENT \"" + folder + "\""), wsRemoved) << folder;

    EXPECT_FALSE(Exists(folder + "\\Hello.exe")) << folder;
    EXPECT_FALSE(Exists(folder + "\\autorun1.inf")) << folder;
    EXPECT_TRUE(sys::DirectoryExists(folder)) << folder;
  }
}

// The command line as Windows hands it over: quotes group, a backslash before the closing
// quote stays part of the destination.
TEST(WipeCommandLineTest, ReadsTheRawLine) {
  // The expected fields are compared for faulty lines too. Unquoted, C:\Program Files\Hello splits
  // at the blank into the destination "C:\Program" and the name "Files\Hello", and the backslash
  // in that name makes it an error. Switches are accepted in either letter case, with "/" or "--",
  // before or after the other words.
  struct {
    const char* Line;
    const char* Destination;
    // Empty both when no name is given and when "" is given; only the second is an error, so this
    // field alone cannot tell them apart.
    const char* AppName;
    bool Silent;
    // Independent of Silent: /VERYSILENT alone leaves Silent false, and giving both switches sets
    // both.
    bool VerySilent;
    const char* Log;
    bool Error;
  } cases[] = {
      {"C:\\WINDOWS\\tesswipe.exe \"C:\\\"", "C:\\", "", false, false, "", false},
      {"C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Hello\"", "C:\\Program Files\\Hello", "",
       false, false, "", false},
      {"\"C:\\Win dows\\tesswipe.exe\" \"D:\\My Apps\\Hello World\\\"",
       "D:\\My Apps\\Hello World\\", "", false, false, "", false},
      {"tesswipe /silent  \"C:\\a  b\" \"/LOG=C:\\my log.txt\"", "C:\\a  b", "", true, false,
       "C:\\my log.txt", false},
      {"tesswipe /LOG=\"C:\\x y\\l.txt\" /SILENT C:\\App", "C:\\App", "", true, false,
       "C:\\x y\\l.txt", false},
      {"tesswipe", "", "", false, false, "", true},
      {"tesswipe /SILENT", "", "", true, false, "", true},
      {"tesswipe C:\\Program Files\\Hello", "C:\\Program", "Files\\Hello", false, false, "", true},
      {"tesswipe /QUIET \"C:\\App\"", "C:\\App", "", false, false, "", true},
      {"tesswipe --verysilent --log=l.txt C:\\App", "C:\\App", "", false, true, "l.txt", false},
      {"tesswipe /VerySilent --silent C:\\App", "C:\\App", "", true, true, "", false},
      {"tesswipe /LOG= \"C:\\App\"", "C:\\App", "", false, false, "", true},
      // The uninstall string of this build: the application's name after the destination.
      {"C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Toys\" \"Wine Desktop Toys\"",
       "C:\\Program Files\\Toys", "Wine Desktop Toys", false, false, "", false},
      {"tesswipe \"C:\\\" \"Toys\" /VERYSILENT", "C:\\", "Toys", false, true, "", false},
      {"tesswipe \"C:\\App\" \"Toys\" \"More\"", "C:\\App", "Toys", false, false, "", true},
      {"tesswipe \"C:\\App\" \"..\\Toys\"", "C:\\App", "..\\Toys", false, false, "", true},
      {"tesswipe \"C:\\App\" \"a:b\"", "C:\\App", "a:b", false, false, "", true},
      {"tesswipe \"C:\\App\" \"..\"", "C:\\App", "..", false, false, "", true},
      {"tesswipe \"C:\\App\" \"\"", "C:\\App", "", false, false, "", true},
      {"tesswipe \"C:\\App\" CON", "C:\\App", "CON", false, false, "", true},
  };
  for (const auto& c : cases) {
    const TWipeOptions o = ParseWipeCommandLine(c.Line);
    EXPECT_EQ(o.Destination, c.Destination) << c.Line;
    EXPECT_EQ(o.AppName, c.AppName) << c.Line;
    EXPECT_EQ(o.Silent, c.Silent) << c.Line;
    EXPECT_EQ(o.VerySilent, c.VerySilent) << c.Line;
    EXPECT_EQ(o.LogFile, c.Log) << c.Line;
    // Only whether there is an error text is compared, not its wording; the text is printed when
    // the check fails.
    EXPECT_EQ(!o.Error.empty(), c.Error) << c.Line << ": " << o.Error;
  }
}

// The per-user entry's switch, and the arguments an elevated second start is given: the
// same words, the program's own (quoted or not) left out.
TEST(WipeCommandLineTest, ThePerUserSwitchAndTheArgumentsOfASecondStart) {
  // The program's own path has a blank and is quoted, and the switch comes last, after the
  // destination and the name.
  const std::string perUser = "\"C:\\Users\\Jo Ann\\AppData\\Local\\Tessaly-Installer\\"
                              "tesswipe.exe\" \"C:\\Apps\\Toys\" \"Toys\" /CURRENTUSER";
  const TWipeOptions o = ParseWipeCommandLine(perUser);
  EXPECT_EQ(o.Scope, TInstallScope::CurrentUser);
  EXPECT_EQ(o.Destination, "C:\\Apps\\Toys");
  EXPECT_EQ(o.AppName, "Toys");
  EXPECT_EQ(ParseWipeCommandLine("tesswipe --currentuser C:\\App").Scope,
            TInstallScope::CurrentUser);
  // Without the switch the scope is the machine's.
  EXPECT_EQ(ParseWipeCommandLine("tesswipe C:\\App").Scope, TInstallScope::Machine);

  // The rest of the line must come back exactly as written, quotes included, so that a second
  // parse reads the same words: "C:\" keeps its backslash before the quote. Blanks around the
  // program's name are dropped, and an unclosed quote makes the whole line the program, leaving no
  // arguments.
  const struct {
    const char* Line;
    const char* Arguments;
  } cases[] = {
      {"C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\Toys\" \"Toys\"",
       "\"C:\\Program Files\\Toys\" \"Toys\""},
      {"\"C:\\Win dows\\tesswipe.exe\"   \"C:\\\" /SILENT", "\"C:\\\" /SILENT"},
      {"  tesswipe", ""},
      {"\"C:\\a b\\tesswipe.exe", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ArgumentsOf(c.Line), c.Arguments) << c.Line;
}

// Trailing backslashes go, except at a root: a bare "C:" means the drive's current folder to
// Windows, so it becomes "C:\". SafeNamePart keeps what follows the last slash, backslash or
// colon, and gives an empty string when only dots and blanks remain: "C:.." leaves "..", which is
// no file name.
TEST(WipeCommandLineTest, ARootDestinationStaysTheRoot) {
  EXPECT_EQ(TWipe::FolderOf("C:\\"), "C:\\");
  EXPECT_EQ(TWipe::FolderOf("C:"), "C:\\");
  EXPECT_EQ(TWipe::FolderOf("C:\\App\\\\"), "C:\\App");
  EXPECT_EQ(SafeNamePart("D:\\build\\App.exe"), "App.exe");
  EXPECT_EQ(SafeNamePart("a/../b.txt"), "b.txt");
  EXPECT_EQ(SafeNamePart("C:.."), "");
  EXPECT_EQ(SafeNamePart("x\\ . "), "");
}

} // namespace
