// The setup walked as a person walks it: staging, the backdrop, every page with its texts
// and geometry, the licence choice, the folder chooser, cancellation, the finish page and
// the restart, the password prompt and the failures of staging.
#include "SetupFixture.h"

#include "app/global.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/UiHooks.h"

#include <gmock/gmock.h>

using namespace setup_test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

const char* const kConfirmText = "Setup is not complete. If you quit the setup program now, the "
                                 "program will not be installed. Press OK to quit.";

// The archive stores App.exe under bin/ and the list names it by a build path; the cases find it
// staged under the bare name. The licence text is there whether or not the script asks for a
// licence page.
std::vector<TPayloadFile> AppPayload(const std::vector<std::string>& script) {
  return {{"autorun1.inf", Lines(script)},
          {"lx001p.txt", Lines({"Licence terms, line 1", "line 2"})},
          {"bin/App.exe", "the program"},
          {"allfiles.dat", Lines({"autorun1.inf", "lx001p.txt", "D:\\build\\App.exe",
                                  "allfiles.dat"})}};
}

// Takes "Form.Control" or the bare name of a form. In D().Click(C(...)) the lookup runs while the
// step is being queued, not when it is carried out, so Start must have created the forms by then;
// inside a check it runs with the check.
TControl& C(const std::string& path) {
  return TFormsDriver::Find<TControl>(path);
}

class WizardTest : public SetupTest {
protected:
  // Checks run in the loop at the moment the form is in front.
  void When(const std::string& form, std::function<void()> check) {
    // The condition outlives this call, so it holds its own copy of the name. A form that does not
    // exist counts as not in front yet. A check that captures a case's locals by reference needs
    // them alive until Finish has run it.
    D().Do("look at " + form, std::move(check), [form] {
      TForm* f = TFormsDriver::FindForm(form);
      return f && f->Visible();
    });
  }
  // Compares one control with its expected left, top, width, height and text. Each failure names
  // the control, as a case makes several such calls and the lines here are the same for all of
  // them.
  void ExpectShown(const std::string& path, int32_t l, int32_t t, int32_t w, int32_t h,
                   const std::string& text) {
    const TShownControl s = D().Read(C(path));
    EXPECT_TRUE(s.Visible) << path;
    EXPECT_EQ(s.Left, l) << path;
    EXPECT_EQ(s.Top, t) << path;
    EXPECT_EQ(s.Width, w) << path;
    EXPECT_EQ(s.Height, h) << path;
    EXPECT_EQ(s.Text, text) << path;
  }
};

// The whole walk is queued before anything happens: each When waits for its page, and the click
// after it leads to the next one. Finish then carries out the queue, and what follows it looks at
// the end state.
TEST_F(WizardTest, FullWalkStagesShowsEveryPageAndInstalls) {
  MakeSetup({{"autorun1.inf",
              Lines({"Install<Program Files=D:\\build\\App.exe", "Application Name=App",
                     "Application Executable=D:\\build\\App.exe", "WindowTitle=App Setup",
                     "Company URL=https://example.com/app", "DestinationDir=Program Files\\App",
                     "Allowuser=1", "LicenseFile=C:\\Docs\\lic.txt"})},
             {"lx001p.txt", Lines({"Licence terms, line 1", "line 2"})},
             {"sub/App.exe", "the program"},
             {"allfiles.dat", Lines({"autorun1.inf"})},
             // Read-only, hidden and system in the central directory, which the scan
             // never reads: staged as a normal file.
             {"flags.txt", "f", "", 0x07}});
  Start();
  // The user's own files beside the setup, named like the payload's and its copy: the run
  // neither reads nor touches them.
  Write(Beside("App.exe"), "mine");
  Write(Beside("backup.zip"), "an old copy");
  // Kept by the first check for use after Finish, when the run no longer knows its folder.
  std::string privateDir;

  When("Welcome", [&] {
    EXPECT_EQ(D().Text(C("Form1.Label4")), "App Setup");
    EXPECT_EQ(D().Read(C("Form1.Label4")).Left, 9);
    EXPECT_EQ(D().Read(C("Form1.Label1")).Left, 13);
    EXPECT_EQ(D().Read(C("Form1.Label1")).Top, 8);
    EXPECT_EQ(D().Text(C("Form1.Label3")), "https://example.com/app");
    EXPECT_FALSE(D().Read(C("Form1.ProgressBar2")).Visible);
    EXPECT_FALSE(D().Read(C("Form1.Label2")).Visible);
    const TShownControl welcome = D().Read(C("Welcome"));
    EXPECT_EQ(welcome.Text, "Welcome");
    EXPECT_EQ(welcome.Width, 475);
    EXPECT_EQ(welcome.Height, 341);
    ExpectShown("Welcome.Label1", 176, 16, 277, 37,
                "It is strongly recommended that you exit all windows programs before installing "
                "this application.");
    ExpectShown("Welcome.Button1", 308, 308, 75, 25, "Cancel");
    ExpectShown("Welcome.Button2", 384, 308, 75, 25, "Next>");
    ExpectShown("Welcome.Image1", 12, 16, 137, 281, "");
    // Staging put every entry under its own name into the run's own folder: a new folder
    // "tessaly-" and twelve hex digits in the temporary folder, its copy of the payload gone.
    privateDir = ::PrivateDir;
    const std::string temp = IncludeTrailingBackslash(sys::GetTempFolder());
    // The name is the temporary folder, 8 characters of "tessaly-", 12 digits and 1 closing
    // backslash. A wrong length ends this check at once, as the comparisons below count on these
    // places.
    ASSERT_EQ(privateDir.size(), temp.size() + 8 + 12 + 1) << privateDir;
    EXPECT_EQ(privateDir.substr(0, temp.size() + 8), temp + "tessaly-");
    // The first character after the prefix that is no lower-case hex digit must be the last one,
    // the backslash. A capital letter among the digits would be found earlier.
    EXPECT_EQ(privateDir.find_first_not_of("0123456789abcdef", temp.size() + 8),
              privateDir.size() - 1)
        << privateDir;
    EXPECT_EQ(::StagingDir, privateDir + "files\\");
    EXPECT_EQ(Names(privateDir), std::vector<std::string>{"files"});
    // The entry sub/App.exe has lost its folder. Names sorts by character code, so the capital A
    // comes before the small letters.
    EXPECT_EQ(Names(::StagingDir),
              (std::vector<std::string>{"App.exe", "allfiles.dat", "autorun1.inf", "flags.txt",
                                        "lx001p.txt"}));
    EXPECT_EQ(Read(Staged("App.exe")), "the program");
    const uint32_t attributes = sys::GetFileAttributesA(Staged("flags.txt"));
    EXPECT_EQ(attributes & (sys::FILE_ATTRIBUTE_READONLY | sys::FILE_ATTRIBUTE_HIDDEN |
                            sys::FILE_ATTRIBUTE_SYSTEM),
              0u);
  });
  D().Click(C("Welcome.Button2"));
  When("License", [&] {
    EXPECT_EQ(D().Text(C("License")), "License Agreement");
    EXPECT_THAT(D().Text(C("License.Memo1")), HasSubstr("Licence terms, line 1"));
    EXPECT_FALSE(D().Read(C("License.Button1")).Enabled);
    // Sized to its text: only where it stands is fixed.
    EXPECT_EQ(D().Read(C("License.Label1")).Left, 12);
    EXPECT_EQ(D().Read(C("License.Label1")).Top, 8);
    EXPECT_EQ(D().Text(C("License.Label1")),
              "Please press PAGE DOWN to see the rest of the License Agreement.");
    ExpectShown("License.Button1", 380, 308, 77, 25, "I Agree");
  });
  // Accepting, declining and accepting again shows that the button follows the choice both ways,
  // and leaves it enabled for the click below.
  D().Pick(TFormsDriver::Find<TRadioButton>("License.RadioButton1"));
  D().Do("I Agree enabled", [&] { EXPECT_TRUE(D().Read(C("License.Button1")).Enabled); });
  D().Pick(TFormsDriver::Find<TRadioButton>("License.RadioButton2"));
  D().Do("I Agree disabled", [&] { EXPECT_FALSE(D().Read(C("License.Button1")).Enabled); });
  D().Pick(TFormsDriver::Find<TRadioButton>("License.RadioButton1"));
  D().Click(C("License.Button1"));
  When("Install", [&] {
    // The script's "Program Files\App" has been put under C:\. The page shows it without the
    // closing backslash that the settings hold after the run.
    EXPECT_EQ(D().Text(C("Install.destinationFolder")), "C:\\Program Files\\App");
    ExpectShown("Install.Button2", 396, 320, 75, 25, "Install");
    EXPECT_EQ(D().Read(C("Install.GroupBox2")).Left, 156);
  });
  D().Click(C("Install.Button2"));
  When("finished", [&] {
    ExpectShown("finished.Label2", 164, 64, 303, 73,
                "Tessaly-Installer has successfully installed App.\rClick Finish to exit "
                "installer.");
    EXPECT_TRUE(D().Read(C("finished.CheckBox1")).Visible);
    EXPECT_FALSE(D().Read(C("finished.CheckBox1")).Checked);
    EXPECT_EQ(D().Text(C("finished.CheckBox1")), "I would like to run App now.");
  });
  D().Click(C("finished.Button1"));
  EXPECT_EQ(Finish(), SetupExit::Installed);
  EXPECT_TRUE(DialogLines().empty()) << ::testing::PrintToString(DialogLines());
  // A step still waiting would mean that its checks never ran, and the case could pass without
  // them.
  EXPECT_EQ(D().PendingSteps(), 0u);
  EXPECT_EQ(SetupSettings.DestinationDir, "C:\\Program Files\\App\\");
  EXPECT_EQ(Read("C:\\Program Files\\App\\App.exe"), "the program");
  EXPECT_FALSE(sys::DirectoryExists(privateDir)) << privateDir;
  EXPECT_THAT(PrivateFoldersLeft(), ::testing::IsEmpty());
  EXPECT_EQ(Names(SetupDir()), (std::vector<std::string>{"App.exe", "backup.zip", "setup.exe"}));
  EXPECT_EQ(Read(Beside("App.exe")), "mine");
  EXPECT_EQ(Read(Beside("backup.zip")), "an old copy");
}

// The archive holds no autorun1.inf. One answer is queued for the one message expected, and the
// exact list afterwards shows that no second dialog came.
TEST_F(WizardTest, MissingScriptSaysUnableToCreateSetupOnceAndEnds) {
  MakeSetup({{"App.exe", "x"}});
  Start();
  D().AnswerMessage(sys::IDOK);
  EXPECT_EQ(Finish(), SetupExit::NotStaged);
  EXPECT_THAT(DialogLines(), ElementsAre("message|installer|Unable to create Setup.|OK"));
  // The forms still exist after the run, shown or not, so they can be asked.
  EXPECT_FALSE(TFormsDriver::FindForm("Welcome")->Visible());
  // The backdrop switch came first.
  EXPECT_EQ(TFormsDriver::FindForm("Form1")->Color(), RGB(0, 128, 128));
}

// The blank after the 1 in the third line makes the number unreadable, and reading stops there.
// The first name and uninstall=1 have been taken by then; Allowuser keeps 0 and the second name is
// never reached.
TEST_F(WizardTest, ConversionErrorIsShownThenWelcomeWithTheSettingsReadSoFar) {
  MakeSetup(AppPayload({"Application Name=First", "uninstall=1", "Allowuser=1 ",
                        "Application Name=Later"}));
  Start();
  D().AnswerMessage(sys::IDOK);
  When("Welcome", [&] {
    EXPECT_EQ(SetupSettings.AppName, "First");
    EXPECT_EQ(SetupSettings.WriteUninstall, 1);
    EXPECT_EQ(SetupSettings.AllowRunAfter, 0);
  });
  D().Click(C("Welcome.Button1"));
  D().AnswerConfirm(mrOk);
  EXPECT_EQ(Finish(), SetupExit::Cancelled);
  EXPECT_THAT(DialogLines()[0], "message|installer|'1 ' is not a valid integer value|OK");
}

// What counts is the part after the last backslash: "C:\Docs\lic.txt" ends in a name and brings
// the page, "C:\Docs\" ends in none and goes straight to Install, as do an empty value and a
// script without the key.
TEST_F(WizardTest, LicencePageOnlyWhenTheLicenceFileHasAName) {
  struct Case {
    const char* Line;
    const char* Next;
  } cases[] = {{"LicenseFile=C:\\Docs\\lic.txt", "License"},
               {"LicenseFile=C:\\Docs\\", "Install"},
               {"LicenseFile=", "Install"},
               {"Folder=Desktop", "Install"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    // The framework sets the fixture up once per case, so each further row needs a machine and a
    // driver without leftovers from the row before.
    TearDown();
    SetUp();
    MakeSetup(AppPayload({c.Line}));
    Start();
    D().Click(C("Welcome.Button2"));
    const std::string next = c.Next;
    // Capturing `next` by reference holds because Finish runs the check within the same turn of
    // the loop.
    When(next, [&] { EXPECT_TRUE(TFormsDriver::FindForm(next)->Visible()); });
    D().Click(C(next == "License" ? "License.Button2" : "Install.Button1"));
    D().AnswerConfirm(mrOk);
    EXPECT_EQ(Finish(), SetupExit::Cancelled);
  }
}

// The confirm answers are about quitting: mrCancel stays in the setup, mrOk leaves it. The check
// between the two clicks is the moment to see that the refused question removed nothing.
TEST_F(WizardTest, CancelAskedThenRefusedKeepsTheStagedFilesThenConfirmedRemovesTheRunsFolder) {
  MakeSetup(AppPayload({"Application Name=App"}));
  Start();
  // Files of the user's beside the setup, named like files the staging list names.
  Write(Beside("App.exe"), "mine");
  Write(Beside("allfiles.dat"), "my list");
  std::string privateDir;
  D().Click(C("Welcome.Button1"));
  D().AnswerConfirm(mrCancel);
  When("Welcome", [&] {
    privateDir = ::PrivateDir;
    EXPECT_TRUE(Exists(Staged("autorun1.inf")));
    EXPECT_TRUE(Exists(Staged("App.exe")));
  });
  D().Click(C("Welcome.Button1"));
  D().AnswerConfirm(mrOk);
  EXPECT_EQ(Finish(), SetupExit::Cancelled);
  EXPECT_THAT(DialogLines(), ElementsAre(std::string("confirm|Confirm|") + kConfirmText + "|Cancel",
                                         std::string("confirm|Confirm|") + kConfirmText + "|OK"));
  // Shows that the check in between did run; with an empty path the next line would say nothing
  // about the run's folder.
  ASSERT_FALSE(privateDir.empty());
  EXPECT_FALSE(sys::DirectoryExists(privateDir)) << privateDir;
  EXPECT_THAT(PrivateFoldersLeft(), ::testing::IsEmpty());
  EXPECT_EQ(Names(SetupDir()), (std::vector<std::string>{"App.exe", "allfiles.dat", "setup.exe"}));
  EXPECT_EQ(Read(Beside("App.exe")), "mine");
  EXPECT_EQ(Read(Beside("allfiles.dat")), "my list");
}

// The key needs a value, whatever it is: "BitMap=0" shows the 40 by 20 JPEG, while "BitMap=" keeps
// the built-in 137 by 281 picture. The third row has a value but a JPEG that cannot be used, and
// falls back to the built-in picture.
TEST_F(WizardTest, WelcomePictureOnlyWithBitMapKeyAndAReadableStagedJpeg) {
  struct Case {
    const char* Line;
    const char* Jpeg;
    int32_t Width, Height; // of the picture every page shows
  } cases[] = {{"BitMap=", "forms/red40x20.jpg", 137, 281},
               {"BitMap=0", "forms/red40x20.jpg", 40, 20},
               {"BitMap=1", "forms/cut.jpg", 137, 281}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Line) + " " + c.Jpeg);
    TearDown();
    SetUp();
    const std::string jpeg = testing_support::ReadHostText(testing_support::TestData(c.Jpeg));
    // Without this, a missing test file would let the rows that expect the built-in picture pass
    // for the wrong reason.
    ASSERT_FALSE(jpeg.empty());
    auto payload = AppPayload({c.Line});
    payload.push_back({"463df4.jpg", jpeg});
    MakeSetup(payload);
    Start();
    D().Click(C("Welcome.Button2"));
    When("Install", [&] {
      // The run has moved on to Install, but the welcome page's image still holds its picture, so
      // both can be compared in one look.
      for (const char* image : {"Welcome.Image1", "Install.Image1"}) {
        const TPicture& p = TFormsDriver::Find<TImage>(image).Picture();
        EXPECT_EQ(p.Width(), c.Width) << image;
        EXPECT_EQ(p.Height(), c.Height) << image;
      }
    });
    D().Click(C("Install.Button1"));
    D().AnswerConfirm(mrOk);
    EXPECT_EQ(Finish(), SetupExit::Cancelled);
  }
}

// The script is empty, so the destination starts as the bare drive root. The case then goes
// through the chooser twice, once leaving it with OK and once with Cancel.
TEST_F(WizardTest, BrowseWithDriveAndFolderListsAndOkWithEmptyText) {
  MakeSetup(AppPayload({}));
  Start();
  // Made before Finish runs the steps, so the folder lists find it when they open C:\Apps.
  sys::ForceDirectories("C:\\Apps\\Tools");
  D().Click(C("Welcome.Button2"));
  When("Install", [&] { EXPECT_EQ(D().Text(C("Install.destinationFolder")), "C:\\"); });
  D().Click(C("Install.Button3"));
  When("Form6", [&] {
    EXPECT_EQ(D().Text(C("Form6.Edit1")), "C:\\");
    EXPECT_EQ(D().Text(C("Form6")), "Choose Destination Directory");
  });
  D().SelectDrive(TFormsDriver::Find<TDriveComboBox>("Form6.DriveComboBox1"), 'C');
  D().OpenFolder(TFormsDriver::Find<TDirectoryListBox>("Form6.DirectoryListBox1"), "C:\\");
  D().OpenFolder(TFormsDriver::Find<TDirectoryListBox>("Form6.DirectoryListBox1"), "C:\\Apps");
  D().Do("folder in the edit", [&] { EXPECT_EQ(D().Text(C("Form6.Edit1")), "C:\\Apps"); });
  // OK with an empty edit must do nothing, so the chooser is expected to stay open until a folder
  // is typed.
  D().Type(TFormsDriver::Find<TEdit>("Form6.Edit1"), "");
  D().Click(C("Form6.Button2"));
  D().Do("still open", [&] { EXPECT_TRUE(D().Read(C("Form6")).Visible); });
  D().Type(TFormsDriver::Find<TEdit>("Form6.Edit1"), "C:\\Apps\\Mine");
  D().Click(C("Form6.Button2"));
  When("Install", [&] { EXPECT_EQ(D().Text(C("Install.destinationFolder")), "C:\\Apps\\Mine"); });
  // A second Browse starts from the chosen folder; Cancel keeps it.
  D().Click(C("Install.Button3"));
  When("Form6", [&] { EXPECT_EQ(D().Text(C("Form6.Edit1")), "C:\\Apps\\Mine"); });
  D().Click(C("Form6.Button1"));
  D().Click(C("Install.Button2"));
  D().Click(C("finished.Button1"));
  EXPECT_EQ(Finish(), SetupExit::Installed);
  // Nothing in the script asks for a file to be installed, yet the typed folder, which the case
  // never makes itself, must be there.
  EXPECT_TRUE(sys::DirectoryExists("C:\\Apps\\Mine"));
}

#ifndef _WIN32 // wine, unlike Windows, makes a folder named "D:"
TEST_F(WizardTest, UncreatableDestinationIsReportedAndThePageStaysForAnotherTry) {
  MakeSetup(AppPayload({"Install<Program Files=App.exe", "DestinationDir=D:\\Apps"}));
  Start();
  D().Click(C("Welcome.Button2"));
  When("Install", [&] { EXPECT_EQ(D().Text(C("Install.destinationFolder")), "C:\\D:\\Apps"); });
  D().Click(C("Install.Button2"));
  D().AnswerMessage(sys::IDOK);
  When("Install", [&] { EXPECT_TRUE(D().Read(C("Install.Button2")).Enabled); });
  // A drive root keeps its backslash: the file goes to C:\App.exe all the same.
  D().Click(C("Install.Button3"));
  D().Type(TFormsDriver::Find<TEdit>("Form6.Edit1"), "C:\\");
  D().Click(C("Form6.Button2"));
  D().Click(C("Install.Button2"));
  D().Click(C("finished.Button1"));
  EXPECT_EQ(Finish(), SetupExit::Installed);
  EXPECT_THAT(DialogLines(),
              ElementsAre("message|installer|Unable to create the directory you specified.|OK"));
  EXPECT_EQ(Read("C:\\App.exe"), "the program");
  // Other destinations get a closing backslash, as in "C:\Program Files\App\"; a root already has
  // one and must not get a second.
  EXPECT_EQ(SetupSettings.DestinationDir, "C:\\");
}
#endif

#ifndef _WIN32 // on Windows the restart would be real
TEST_F(WizardTest, FinishRunsTheProgramThenAnnouncesAndRecordsTheRestart) {
  MakeSetup(AppPayload({"Application Name=App", "Allowuser=1", "Uninstall=1",
                        "Application Executable=App.exe", "DestinationDir=Apps\\App"}));
  Start();
  // The backdrop's link, while the welcome page is in front: the maker's address.
  D().Click(C("Form1.Label3"));
  D().Click(C("Welcome.Button2"));
  D().Click(C("Install.Button2"));
  D().Pick(TFormsDriver::Find<TCheckBox>("finished.CheckBox1"), true);
  D().Click(C("finished.Button1"));
  D().AnswerMessage(sys::IDOK);
  EXPECT_EQ(Finish(), SetupExit::Installed);
  EXPECT_THAT(DialogLines(),
              ElementsAre("message|installer|The system will now reboot so installation can "
                          "finish.|OK"));
  const std::string shell = testing_support::ReadHostText(Machine->HostRoot() + "/shell.log");
  EXPECT_THAT(shell, HasSubstr("https://tessaly.example.org"));
  // The script gives the bare name App.exe; what is started is the installed copy, not the staged
  // one.
  EXPECT_THAT(shell, HasSubstr("C:\\Apps\\App\\App.exe"));
  const std::string shutdown =
      testing_support::ReadHostText(Machine->HostRoot() + "/shutdown.log");
  EXPECT_THAT(shutdown, HasSubstr("6")) << shutdown;
}
#endif

// No control is clicked. Each page's check of the focus comes before the next key, because a key
// goes to whatever has the focus.
TEST_F(WizardTest, TheKeysAloneGoFromWelcomeToFinishWithTheFocusOnEachDefaultButton) {
  MakeSetup(AppPayload({"Install<Program Files=D:\\build\\App.exe", "Application Name=App",
                        "DestinationDir=Keys\\App", "LicenseFile=lic.txt", "Allowuser=1"}));
  Start();
  When("Welcome", [&] {
    EXPECT_TRUE(D().Read(C("Welcome.Button2")).Focused) << "Next> has no focus";
  });
  D().Key(vkEscape); // Cancel, which asks; the question's Cancel keeps the page
  D().AnswerKey(vkEscape);
  D().Key(vkReturn);
  When("License", [&] {
    EXPECT_TRUE(D().Read(C("License.Memo1")).Focused) << "the licence text has no focus";
  });
  D().Key(vkReturn);   // I Agree is disabled: nothing
  D().Key('L', ssAlt); // I accept the License Agreement
  D().Key(vkReturn);
  When("Install", [&] {
    EXPECT_TRUE(D().Read(C("Install.Button2")).Focused) << "Install has no focus";
  });
  D().Key(vkReturn);
  When("finished", [&] {
    EXPECT_TRUE(D().Read(C("finished.Button1")).Focused) << "Finish has no focus";
  });
  D().Key('R', ssAlt); // I would like to run App now: ticked, then cleared by Space
  D().Key(vkSpace);
  D().Do("look: not ticked", [&] { EXPECT_FALSE(D().Read(C("finished.CheckBox1")).Checked); });
  D().Key('F', ssAlt);
  EXPECT_EQ(Finish(), SetupExit::Installed);
  EXPECT_EQ(Read("C:\\Keys\\App\\App.exe"), "the program");
  // Only Escape on the welcome page may ask; Return on the disabled I Agree must raise no dialog.
  ASSERT_EQ(D().Dialogs().size(), 1u);
  EXPECT_EQ(D().Dialogs()[0].Text, kConfirmText);
}

// Toys is the last part of the destination. The chooser lists the folder above it and puts Toys
// back at the end of whatever folder is reached through the drive box.
TEST_F(WizardTest, ChoosingADriveKeepsTheApplicationsFolderName) {
  MakeSetup(AppPayload({"DestinationDir=Program Files\\Toys"}));
  Start();
  // The list is expected to stand in this folder, so it has to exist; Toys itself is not made.
  sys::ForceDirectories("C:\\Program Files");
  D().Click(C("Welcome.Button2"));
  D().Click(C("Install.Button3"));
  When("Form6", [&] {
    // The chooser opens where the destination is, not at the working folder.
    EXPECT_EQ(D().Text(C("Form6.Edit1")), "C:\\Program Files\\Toys");
    EXPECT_EQ(TFormsDriver::Find<TDirectoryListBox>("Form6.DirectoryListBox1").Directory(),
              "C:\\Program Files");
  });
  D().SelectDrive(TFormsDriver::Find<TDriveComboBox>("Form6.DriveComboBox1"), 'Z');
  D().Do("look: drive Z's folder and the application's name", [&] {
    const std::string z =
        TFormsDriver::Find<TDirectoryListBox>("Form6.DirectoryListBox1").Directory();
    EXPECT_EQ(z.substr(0, 2), "Z:");
    // Exactly one backslash joins the two: "Z:\" gives "Z:\Toys", and "Z:\work" would give
    // "Z:\work\Toys".
    EXPECT_EQ(D().Text(C("Form6.Edit1")), (z.back() == '\\' ? z : z + "\\") + "Toys");
  });
  D().SelectDrive(TFormsDriver::Find<TDriveComboBox>("Form6.DriveComboBox1"), 'C');
  D().Do("look: back on C", [&] {
    EXPECT_EQ(D().Text(C("Form6.Edit1")), "C:\\Program Files\\Toys");
  });
  D().Key(vkEscape);
  D().Click(C("Install.Button1"));
  D().AnswerConfirm(mrOk);
  EXPECT_EQ(Finish(), SetupExit::Cancelled);
}

// All three entries are locked, and both answers are wrong. The prompts compared at the end show
// that the run gave up after the second one instead of asking again.
TEST_F(WizardTest, PasswordAskedTwiceThenTheThirdBadPasswordEndsTheRun) {
  MakeSetup({{"autorun1.inf", Lines({"Application Name=App"}), "secret"},
             {"a.txt", "a", "secret"},
             {"b.txt", "b", "secret"}});
  Start();
  D().AnswerInput(true, "wrong");
  D().AnswerKey(vkReturn, "wrong again"); // Enter is OK
  EXPECT_EQ(Finish(), SetupExit::NotStaged);
  std::vector<std::string> prompts;
  for (const TDialogRecord& d : D().Dialogs())
    if (d.Kind == "input") {
      prompts.push_back(d.Caption + "|" + d.Text);
      EXPECT_TRUE(d.Masked) << "the password shows as typed";
    }
  // The second question says why it comes.
  EXPECT_THAT(prompts, ElementsAre("Please enter the password for this file|PassWord",
                                   "Please enter the password for this file|The password was "
                                   "not right. Try again.\r\nPassWord"));
  EXPECT_THAT(PrivateFoldersLeft(), ::testing::IsEmpty());
  EXPECT_EQ(Names(SetupDir()), std::vector<std::string>{"setup.exe"});
}

// The script is locked and the file list is not. One right answer must be enough to reach the
// welcome page, from which Cancel ends the run.
TEST_F(WizardTest, RightPasswordOnTheSecondTryStagesEverything) {
  MakeSetup({{"autorun1.inf", Lines({"Application Name=App"}), "secret"},
             {"allfiles.dat", "autorun1.inf\r\n"}});
  Start();
  D().AnswerInput(true, "secret");
  D().Click(C("Welcome.Button1"));
  D().AnswerConfirm(mrOk);
  EXPECT_EQ(Finish(), SetupExit::Cancelled);
}

TEST_F(WizardTest, AnErrorInStagingIsShownOnceAndTheProgramEnds) {
  // Shorter than the copy offset: an empty copy, which is no archive.
  MakeSetup({{"autorun1.inf", "x"}}, 1000);
  Start();
  D().AnswerMessage(sys::IDOK);
  EXPECT_EQ(Finish(), SetupExit::NotStaged);
  ASSERT_EQ(D().Dialogs().size(), 1u) << ::testing::PrintToString(DialogLines());
  // The wording is left open; fixed are the caption and that there is a single dialog.
  EXPECT_EQ(D().Dialogs()[0].Caption, "installer");
  EXPECT_FALSE(TFormsDriver::FindForm("Welcome")->Visible());
}

// The payload is copied from a fixed offset of the setup's own file on: an archive that
// starts there, or later behind filler, stages; one that starts a byte earlier loses the
// first byte of its first record and does not. A backup.zip beside the setup is the user's
// file: never read, never written.
TEST_F(WizardTest, CopyStartsAtTheFixedOffsetAndLeavesABackupZipBesideTheSetupAlone) {
  // The offset is 260096. With 260095 bytes of filler the archive's first byte lies at 260095,
  // just before the copy begins; with 270000 the copy starts with 270000 - 260096 = 9904 bytes of
  // filler.
  struct Case {
    int64_t Filler; // bytes before the archive
    bool Stages;
  } cases[] = {{260096, true}, {260095, false}, {270000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Filler);
    TearDown();
    SetUp();
    MakeSetup(AppPayload({"Application Name=App"}), c.Filler);
    Write(Beside("backup.zip"), "the user's own backup");
    Start();
    if (c.Stages) {
      When("Welcome", [&] { EXPECT_EQ(Read(Staged("App.exe")), "the program"); });
      D().Click(C("Welcome.Button1"));
      D().AnswerConfirm(mrOk);
    } else {
      D().AnswerMessage(sys::IDOK);
    }
    EXPECT_EQ(Finish(), c.Stages ? SetupExit::Cancelled : SetupExit::NotStaged);
    ASSERT_EQ(D().Dialogs().size(), 1u) << ::testing::PrintToString(DialogLines());
    EXPECT_EQ(D().Dialogs()[0].Kind, c.Stages ? "confirm" : "message");
    EXPECT_THAT(PrivateFoldersLeft(), ::testing::IsEmpty());
    EXPECT_EQ(Names(SetupDir()), (std::vector<std::string>{"backup.zip", "setup.exe"}));
    EXPECT_EQ(Read(Beside("backup.zip")), "the user's own backup");
  }
}

} // namespace
