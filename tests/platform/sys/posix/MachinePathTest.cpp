/*
 * Exercises the emulated Windows machine, which maps drive paths onto host folders: C: is drive_c
 * below the machine root, Z: is the host's own root, and further drives come from drives.ini. Many
 * tests act through Windows paths and check on the host, or the other way round, so that both
 * directions of the mapping are covered. The machine remembers things between calls; ResetMachine
 * makes it forget them, as a new process would, and has to follow a change of the environment
 * variables that choose the root. The current folder and the environment are put back by the tests
 * that change them.
 */
#include "common/TestSupport.h"
#include "platform/sys/Classes.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace sys;
using testing_support::ReadFile;
using testing_support::ReadHostText;
using testing_support::ScopedMachine;
using testing_support::WriteFile;
using testing_support::WriteHostText;
namespace fs = std::filesystem;

// A drive root keeps its slash while other paths end without one. Forward slashes and a small
// drive letter are accepted, and a path that has no place on the host gives an empty string.
TEST(Machine, RootFromEnvironmentAndDriveC) {
  ScopedMachine m("machine-root");
  EXPECT_EQ(MachineRoot(), m.HostRoot());
  const std::string c = m.HostRoot() + "/drive_c";
  EXPECT_EQ(HostPath("C:\\"), c + "/");
  EXPECT_TRUE(fs::is_directory(c + "/WINDOWS/SYSTEM32"));
  EXPECT_EQ(HostPath("c:/Program Files/App"), c + "/Program Files/App");
  EXPECT_EQ(HostPath("Z:\\usr\\bin"), "/usr/bin");
  EXPECT_EQ(HostPath("Z:\\"), "/");
  EXPECT_EQ(HostPath("Q:\\x"), ""); // no such drive
  EXPECT_EQ(HostPath("\\\\server\\share\\x"), "");
  EXPECT_EQ(HostPath(""), "");
}

// Dots are resolved on the Windows path, and a ".." at the drive's root is dropped.
// "C:\..\..\etc\passwd" therefore ends in drive_c/etc/passwd and does not climb to the host's own
// /etc.
TEST(Machine, DotsStayInsideTheDrive) {
  ScopedMachine m("machine-dots");
  const std::string c = m.HostRoot() + "/drive_c";
  EXPECT_EQ(HostPath("C:\\a\\.\\b\\..\\c"), c + "/a/c");
  EXPECT_EQ(HostPath("C:\\..\\..\\etc\\passwd"), c + "/etc/passwd");
  EXPECT_EQ(HostPath("Z:\\tmp\\..\\..\\etc"), "/etc");
  // Windows drops trailing dots and blanks of a name.
  EXPECT_EQ(HostPath("C:\\readme.txt. "), c + "/readme.txt");
}

// Every part of a path is matched on its own: a part that exists takes the host's spelling, and
// one that does not keeps the spelling given.
TEST(Machine, CaseInsensitiveLookupKeepsNewNames) {
  ScopedMachine m("machine-case");
  const std::string c = m.HostRoot() + "/drive_c";
  ASSERT_TRUE(ForceDirectories("C:\\Program Files\\MyApp"));
  EXPECT_TRUE(fs::is_directory(c + "/Program Files/MyApp"));
  // The folders are found despite the other case, so the file lands in the existing MyApp and no
  // second folder appears.
  WriteFile("C:\\PROGRAM FILES\\myapp\\ReadMe.TXT", "hi");
  EXPECT_TRUE(fs::is_regular_file(c + "/Program Files/MyApp/ReadMe.TXT"));
  EXPECT_EQ(HostPath("c:\\program files\\MYAPP\\readme.txt"),
            c + "/Program Files/MyApp/ReadMe.TXT");
  EXPECT_EQ(ReadFile("C:\\Program Files\\MyApp\\README.TXT"), "hi");
  // Below a missing folder names keep the case they are given.
  EXPECT_EQ(HostPath("C:\\program files\\New\\Sub"), c + "/Program Files/New/Sub");
  // The Windows folder is found whatever the spelling.
  EXPECT_EQ(HostPath("C:\\windows\\system32"), c + "/WINDOWS/SYSTEM32");
  // A rename that only changes case takes the new spelling.
  EXPECT_TRUE(
      MoveFileA("C:\\Program Files\\MyApp\\readme.txt", "C:\\Program Files\\MyApp\\README.txt"));
  EXPECT_TRUE(fs::is_regular_file(c + "/Program Files/MyApp/README.txt"));
  // The old spelling must be gone, otherwise the host would hold two files that the machine sees
  // as one name.
  EXPECT_FALSE(fs::exists(c + "/Program Files/MyApp/ReadMe.TXT"));
}

// Windows names are bytes of code page 1252 and host names are UTF-8, so E9 becomes C3 A9 and the
// euro sign 80 becomes E2 82 AC.
TEST(Machine, AnsiNamesAreUtf8OnTheHost) {
  ScopedMachine m("machine-ansi");
  const std::string c = m.HostRoot() + "/drive_c";
  WriteFile("C:\\Caf\xE9 \x80.txt", "euro");
  EXPECT_TRUE(fs::is_regular_file(c + "/Caf\xC3\xA9 \xE2\x82\xAC.txt"));
  // 1252 letters match regardless of case, as Windows compares them.
  EXPECT_EQ(ReadFile("C:\\CAF\xC9 \x80.TXT"), "euro");
  EXPECT_EQ(WindowsPath(c + "/Caf\xC3\xA9 \xE2\x82\xAC.txt"), "C:\\Caf\xE9 \x80.txt");
  // A host name that is no 1252 text still round-trips byte for byte.
  WriteHostText(c + "/raw\xFF.bin", "raw");
  // A lone FF is not valid UTF-8, so it cannot be converted and is passed on as it is.
  EXPECT_EQ(WindowsPath(c + "/raw\xFF.bin"), "C:\\raw\xFF.bin");
  EXPECT_EQ(ReadFile("C:\\RAW\xFF.BIN"), "raw");
}

TEST(Machine, WindowsPathOfHostPaths) {
  ScopedMachine m("machine-winpath");
  const std::string root = m.HostRoot();
  EXPECT_EQ(WindowsPath(root + "/drive_c/WINDOWS"), "C:\\WINDOWS");
  EXPECT_EQ(WindowsPath(root + "/drive_c"), "C:\\");
  EXPECT_EQ(WindowsPath(root + "/drive_c/x/"), "C:\\x\\");
  // "drive_cx" begins like "drive_c" but is another folder. The match has to end at a separator,
  // so this path belongs to Z: and not to C:.
  EXPECT_EQ(
      WindowsPath(root + "/drive_cx/y"), "Z:" + [&] {
        std::string s = root + "/drive_cx/y";
        for (char& ch : s)
          if (ch == '/') ch = '\\';
        return s;
      }());
  EXPECT_EQ(WindowsPath("/home/u/setup"), "Z:\\home\\u\\setup");
  EXPECT_EQ(WindowsPath("/"), "Z:\\");
  // A relative path gets no drive; its slashes are turned and nothing else.
  EXPECT_EQ(WindowsPath("dir/file.txt"), "dir\\file.txt");
  EXPECT_EQ(HostPath(WindowsPath("/usr/share")), "/usr/share");
}

// Covers the forms that lean on the current folder: plain relative, rooted without a drive, and a
// drive letter without a backslash.
TEST(Machine, RelativePathsCountFromTheCurrentFolder) {
  ScopedMachine m("machine-relative");
  // The current folder outlives the test, so it is kept here and restored at the end.
  const std::string old = GetCurrentDir();
  ASSERT_TRUE(ForceDirectories("C:\\Work\\Sub"));
  ASSERT_TRUE(SetCurrentDir("c:\\work"));
  const std::string c = m.HostRoot() + "/drive_c";
  // Set as "c:\work", reported as the folder is spelled on the host.
  EXPECT_EQ(GetCurrentDir(), "C:\\Work");
  EXPECT_EQ(HostPath("sub\\f.txt"), c + "/Work/Sub/f.txt");
  EXPECT_EQ(HostPath("..\\x"), c + "/x");
  EXPECT_EQ(HostPath("\\top"), c + "/top");      // rooted on the current drive
  EXPECT_EQ(HostPath("C:sub"), c + "/Work/Sub"); // drive-relative, same drive
  EXPECT_EQ(HostPath("Z:etc"), "/etc");          // another drive: its root
  ASSERT_TRUE(SetCurrentDir(old));
}

TEST(Machine, ConfiguredDrivesAndLabels) {
  ScopedMachine m("machine-drives");
  const std::string root = m.HostRoot();
  fs::create_directories(root + "/disk1");
  // The file mixes the forms the reader has to take: section names with and without a colon and in
  // small letters, both kinds of line end, and a comment after a value. A relative Path counts
  // from the machine root, an absolute one stands as it is.
  WriteHostText(root + "/drives.ini", "; test disks\n"
                                      "[A:]\n"
                                      "Path=disk1   ; the first disk\n"
                                      "Type=removable\n"
                                      "Label=BACKUP001\n"
                                      "[d]\r\n"
                                      "Path=" +
                                          root +
                                          "/cd\r\n"
                                          "Type=cdrom\r\n"
                                          "[C:]\n"
                                          "Label=SYSTEM\n"
                                          "Path=/ignored\n");
  EXPECT_EQ(GetDriveTypeA("A:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("a:"), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA("D:\\"), DRIVE_CDROM);
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("Z:\\"), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA("E:\\"), DRIVE_NO_ROOT_DIR);
  // Asks about a folder, not a drive root, so the answer is the same as for a drive that does not
  // exist.
  EXPECT_EQ(GetDriveTypeA("C:\\WINDOWS\\"), DRIVE_NO_ROOT_DIR);

  std::string label;
  ASSERT_TRUE(GetVolumeLabel("A:\\", label));
  EXPECT_EQ(label, "BACKUP001");
  // The folder root/cd was never made, which stands for an empty drive: the type is still known
  // from drives.ini, but there is no label to read.
  EXPECT_FALSE(GetVolumeLabel("D:\\", label)); // no disk in the drive
  ASSERT_TRUE(GetVolumeLabel("C:\\", label));
  EXPECT_EQ(label, "SYSTEM");
  // A drive without a configured label succeeds with an empty one, unlike the empty drive above.
  ASSERT_TRUE(GetVolumeLabel("Z:\\", label));
  EXPECT_EQ(label, "");
  EXPECT_EQ(HostPath("C:\\x"), root + "/drive_c/x"); // C: cannot be moved

  WriteFile("A:\\backup.zip", "part1");
  EXPECT_EQ(ReadHostText(root + "/disk1/backup.zip"), "part1");
  // The folder also lies below Z:, but the configured drive is preferred.
  EXPECT_EQ(WindowsPath(root + "/disk1/backup.zip"), "A:\\backup.zip");

  // Changing disks: the same drive now shows another folder and label.
  fs::create_directories(root + "/disk2");
  WriteHostText(root + "/disk2/backup.zip", "part2");
  // Type may be a number as well as a word; 2 gives the same answer as "removable". The machine is
  // not reset, so the rewritten file has to be noticed by itself.
  WriteHostText(root + "/drives.ini", "[A:]\nPath=" + root + "/disk2\nType=2\nLabel=BACKUP002\n");
  ASSERT_TRUE(GetVolumeLabel("A:\\", label));
  EXPECT_EQ(label, "BACKUP002");
  EXPECT_EQ(GetDriveTypeA("A:\\"), DRIVE_REMOVABLE);
  EXPECT_EQ(ReadFile("A:\\BACKUP.ZIP"), "part2");
}

// Hidden and system have no counterpart in host permissions, so the machine has to keep them
// itself, tied to the file they were set on.
TEST(Machine, AttributesSurviveTheProcessAndFollowTheFile) {
  ScopedMachine m("machine-attrs");
  const std::string f = "C:\\kept.sys";
  WriteFile(f, "x");
  ASSERT_TRUE(SetFileAttributesA(f, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS", FILE_ATTRIBUTE_READONLY));
  // Read-only of a file is the host's write permission.
  ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", 0) == false);
  // The same call failed just before because the file was not there; attributes are not stored
  // ahead for a name.
  WriteFile("C:\\ro.txt", "r");
  ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  struct stat st;
  // Looks at the host's own mode bits: no write permission may be left for owner, group or others.
  ASSERT_EQ(::stat((m.HostRoot() + "/drive_c/ro.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH), 0u);

  // A new process sees the machine as it was left: forget every cache.
  ResetMachine();
  EXPECT_EQ(GetFileAttributesA(f), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  EXPECT_EQ(GetFileAttributesA("c:\\windows"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA("C:\\ro.txt"), FILE_ATTRIBUTE_READONLY);

  // A later file of the same name starts afresh.
  ASSERT_EQ(::unlink((m.HostRoot() + "/drive_c/kept.sys").c_str()), 0);
  WriteFile(f, "new");
  EXPECT_EQ(GetFileAttributesA(f), FILE_ATTRIBUTE_ARCHIVE);
  // Deleting through the machine forgets the attributes; moving a folder moves them.
  ASSERT_TRUE(ForceDirectories("C:\\Old\\Inner"));
  WriteFile("C:\\Old\\Inner\\h.txt", "h");
  ASSERT_TRUE(SetFileAttributesA("C:\\Old\\Inner\\h.txt", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(MoveFileA("C:\\Old", "C:\\New"));
  // The attribute was set under Old\Inner, so moving the top folder has to carry along the entries
  // of everything below it.
  EXPECT_EQ(GetFileAttributesA("C:\\New\\Inner\\h.txt"), FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
}

// Without TESSALY_MACHINE the root is tessaly/machine below XDG_DATA_HOME, and the folder is there
// once the root has been asked for.
TEST(Machine, DefaultRootUnderTheDataDirectory) {
  ScopedMachine m("machine-default");
  const char* oldXdg = std::getenv("XDG_DATA_HOME");
  // Copied into strings because the pointers from getenv may not survive the setenv and unsetenv
  // calls below.
  const std::string keepXdg = oldXdg ? oldXdg : "";
  const std::string keepMachine = std::getenv("TESSALY_MACHINE");
  ::unsetenv("TESSALY_MACHINE");
  ::setenv("XDG_DATA_HOME", (m.HostRoot() + "/xdg").c_str(), 1);
  // The root is remembered, so the changed variables take effect after a reset. The same order,
  // variables first and then the reset, is kept when they are restored.
  ResetMachine();
  EXPECT_EQ(MachineRoot(), m.HostRoot() + "/xdg/tessaly/machine");
  EXPECT_TRUE(fs::is_directory(MachineRoot()));
  if (oldXdg)
    ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  ::setenv("TESSALY_MACHINE", keepMachine.c_str(), 1);
  ResetMachine();
  EXPECT_EQ(MachineRoot(), m.HostRoot());
}

// A cdrom drive is write-protected by its type, a removable one when ReadOnly=yes is set. The
// refusals cover creating, opening for writing, deleting, attributes and dates.
TEST(Machine, WriteProtectedMediumRefusesChanges) {
  ScopedMachine m("machine-cdrom");
  const std::string root = m.HostRoot();
  fs::create_directories(root + "/cd/sub");
  WriteHostText(root + "/cd/setup.exe", "image");
  WriteHostText(root + "/drives.ini", "[D:]\nPath=cd\nType=cdrom\nLabel=APP_CD\n"
                                      "[E:]\nPath=usb\nType=removable\nReadOnly=yes\n");
  fs::create_directories(root + "/usb");
  EXPECT_EQ(ReadFile("D:\\SETUP.EXE"), "image"); // reading is fine
  EXPECT_THROW(TFileStream("D:\\backup.zip", fmCreate), EFCreateError);
  EXPECT_THROW(TFileStream("D:\\setup.exe", fmOpenReadWrite), EFOpenError);
  EXPECT_THROW(TFileStream("E:\\backup.zip", fmCreate), EFCreateError);
  EXPECT_FALSE(CreateDirectoryA("D:\\new"));
  EXPECT_EQ(GetLastError(), 19u); // write-protected
  EXPECT_FALSE(DeleteFileA("D:\\setup.exe"));
  EXPECT_FALSE(RemoveDirectoryA("D:\\sub"));
  EXPECT_FALSE(SetFileAttributesA("D:\\setup.exe", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_FALSE(FileSetDate("D:\\setup.exe", 0x00210000));
  // Reading D: is allowed, so it is the protected target E: that makes this copy fail.
  EXPECT_FALSE(CopyFileA("D:\\setup.exe", "E:\\setup.exe", false));
  // The target C: is writable, but a move would have to remove the file from D:.
  EXPECT_FALSE(MoveFileA("D:\\setup.exe", "C:\\setup.exe"));
  EXPECT_TRUE(CopyFileA("D:\\setup.exe", "C:\\setup.exe", false)); // copying off it works
  EXPECT_TRUE(fs::is_regular_file(root + "/cd/setup.exe"));
}

// Callers tell failures apart by the code, so similar cases are set side by side: a missing file
// gives 2 but a missing folder 3, and an existing target gives 80 to a copy but 183 to a move.
TEST(Machine, FailuresSetWindowsErrorCodes) {
  ScopedMachine m("machine-errors");
  WriteFile("C:\\a.txt", "a");
  WriteFile("C:\\b.txt", "b");
  // Each failure sets its own code, as a caller reads it right after the call.
  EXPECT_FALSE(DeleteFileA("C:\\none.txt"));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_FALSE(DeleteFileA("C:\\nodir\\none.txt"));
  EXPECT_EQ(GetLastError(), 3u);
  EXPECT_FALSE(CreateDirectoryA("C:\\WINDOWS"));
  EXPECT_EQ(GetLastError(), 183u);
  EXPECT_FALSE(CopyFileA("C:\\a.txt", "C:\\b.txt", true));
  EXPECT_EQ(GetLastError(), 80u);
  EXPECT_FALSE(MoveFileA("C:\\a.txt", "C:\\b.txt"));
  EXPECT_EQ(GetLastError(), 183u);
  // WINDOWS holds SYSTEM32, and a folder that is not empty cannot be removed.
  EXPECT_FALSE(RemoveDirectoryA("C:\\WINDOWS"));
  EXPECT_EQ(GetLastError(), 145u);
  {
    // The stream lives in this block alone; once it is closed at the closing brace, the same
    // delete succeeds.
    TFileStream held("C:\\a.txt", fmOpenRead | fmShareDenyWrite);
    EXPECT_FALSE(DeleteFileA("C:\\a.txt"));
    EXPECT_EQ(GetLastError(), 32u); // sharing violation
  }
  EXPECT_TRUE(DeleteFileA("C:\\a.txt"));
  // A success reads as 0, not as the 32 of the refused attempt.
  EXPECT_EQ(GetLastError(), 0u);
}

// The current folder comes back from the host with links resolved, so it starts with root/real and
// not with the link. The machine has to recognise it as part of C: all the same.
TEST(Machine, RootReachedThroughASymbolicLink) {
  ScopedMachine m("machine-link");
  // Lies beside the scoped root and not in it, so the test removes it itself at the end.
  const std::string link = m.HostRoot() + "-link";
  fs::create_directories(m.HostRoot() + "/real");
  fs::create_directory_symlink(m.HostRoot() + "/real", link);
  const std::string old = GetCurrentDir();
  ::setenv("TESSALY_MACHINE", link.c_str(), 1);
  ResetMachine();
  ASSERT_TRUE(ForceDirectories("C:\\Setup"));
  ASSERT_TRUE(SetCurrentDir("C:\\Setup"));
  EXPECT_EQ(GetCurrentDir(), "C:\\Setup"); // the host reports the resolved folder
  // Done while the link is still the root, before the variable changes back.
  ASSERT_TRUE(SetCurrentDir(old));
  ::setenv("TESSALY_MACHINE", m.HostRoot().c_str(), 1);
  ResetMachine();
  fs::remove(link);
}

// Folder listings are remembered, so a lookup after a change must not answer from an outdated one.
// The spelling that comes back shows which happened: a name that was found has the host's case, a
// missing one the case that was asked for.
TEST(Machine, LookupFollowsChangesInSmallAndLargeFolders) {
  ScopedMachine m("machine-index");
  const std::string c = m.HostRoot() + "/drive_c";
  ASSERT_TRUE(ForceDirectories("C:\\Small"));
  WriteFile("C:\\Small\\One.txt", "1");
  EXPECT_EQ(HostPath("C:\\SMALL\\NEW.TXT"), c + "/Small/NEW.TXT"); // a miss
  // Written on the host directly, so the machine is not told and has to notice that the folder
  // changed after the miss.
  WriteHostText(c + "/Small/New.Txt", "made by another program");
  EXPECT_EQ(HostPath("C:\\SMALL\\NEW.TXT"), c + "/Small/New.Txt");
  fs::remove(c + "/Small/New.Txt");
  // Removed on the host as well, so the asked spelling comes back.
  EXPECT_EQ(HostPath("C:\\SMALL\\NEW.TXT"), c + "/Small/NEW.TXT");

  // A folder of many files, filled and emptied through the machine.
  ASSERT_TRUE(ForceDirectories("C:\\Large"));
  // Each new file changes the folder, so what is remembered has to be kept up to date 600 times
  // over.
  for (int i = 0; i < 600; ++i)
    WriteFile(Format("C:\\Large\\File%03d.Dat", i), "x");
  // Copy, move and new folder each alter the large folder in their own way; the source and folder
  // names are given in another case on purpose.
  ASSERT_TRUE(CopyFileA("C:\\Large\\file000.dat", "C:\\LARGE\\Copy.Dat", true));
  ASSERT_TRUE(MoveFileA("C:\\LARGE\\copy.dat", "C:\\Large\\Moved.Dat"));
  ASSERT_TRUE(CreateDirectoryA("C:\\Large\\Sub"));
  // Steps of 97 sample seven files spread over the range, from 0 to 582.
  for (int i = 0; i < 600; i += 97)
    EXPECT_EQ(HostPath(Format("C:\\LARGE\\FILE%03d.DAT", i)), c + Format("/Large/File%03d.Dat", i));
  EXPECT_EQ(HostPath("c:\\large\\moved.dat"), c + "/Large/Moved.Dat");
  EXPECT_EQ(HostPath("c:\\large\\copy.dat"), c + "/Large/copy.dat"); // gone
  EXPECT_EQ(HostPath("c:\\large\\SUB"), c + "/Large/Sub");
  ASSERT_TRUE(DeleteFileA("C:\\LARGE\\FILE005.DAT"));
  // The file was File005.Dat; getting the capitals back shows that its entry is gone.
  EXPECT_EQ(HostPath("C:\\LARGE\\FILE005.DAT"), c + "/Large/FILE005.DAT");
  // Counted on the host, where a second file differing in case would show up as an extra entry.
  size_t count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(c + "/Large"))
    ++count;
  EXPECT_EQ(count, 601u); // 599 files, the moved copy and the folder: no doubles
}
