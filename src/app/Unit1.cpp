/*
 * Shows the start-up window and stages the payload behind it. FormShow starts a timer whose single
 * tick takes the setup lock, makes the private folder, copies the archive out of the program file
 * as backup.zip and unpacks it into the staging folder. Unpacking reports back through the
 * unzipper's events, which move the progress bar, gather faults and ask for passwords. Success
 * reads the script and opens the Welcome page, with this form left maximized as the backdrop;
 * failure ends the run with NotStaged. The order is fixed, since each step uses the folder or file
 * made by the one before.
 */
#include "app/Unit1.h"

#include "app/SetupPictures.h"
#include "app/SetupRun.h"
#include "app/Unit3.h"
#include "app/global.h"
#include "extract/ExtractRun.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/PeImage.h"
#include "platform/sys/Shell.h"
#include "platform/sys/SystemDirs.h"

#include <vector>

// Set in FormCreate rather than in the constructor, so it is null until that event has run.
TForm1* Form1 = nullptr;
const char* const MakerUrl = "https://tessaly.example.org";

namespace {

// The scan for local headers reads this program's own file from ArchiveCopyOffset on, so
// the local signature must not stand in the program image as it is written in a header
// (DB 59 00 00): it is kept masked and unmasked at run time.
constexpr uint32_t kSignatureMask = 0x5A3C96E1u;
// volatile forces a real read when the value is unmasked. Without it both XORs could be folded
// into the plain signature, which would then stand in the program image after all.
volatile uint32_t MaskedLocalSignature = PayloadLayout::LocalSignature ^ kSignatureMask;

TFont ArialFont(int32_t height, TFontStyles style = 0, TColor color = clWindowText) {
  TFont f;
  f.Name = "Arial";
  f.Height = height;
  f.Style = style;
  f.Color = color;
  return f;
}

} // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  SetName("Form1");
  SetCaption("Tessaly-Installer");
  SetClientSize(328, 111);
  SetPosition(TPosition::poScreenCenter);
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetBorderIcons(biMaximize);
  SetColor(RGB(192, 192, 192));

  Label2 = new TLabel(this);
  Label2->SetName("Label2");
  Label2->SetParent(this);
  Label2->SetBounds(50, 20, 236, 14);
  Label2->SetFont(ArialFont(11));
  Label2->SetCaption("Please Wait while Tessaly-Installer initializes......");

  Label1 = new TLabel(this);
  Label1->SetName("Label1");
  Label1->SetParent(this);
  Label1->SetBounds(40, 72, 0, 0);
  Label1->SetTransparent(true);
  Label1->SetFont(ArialFont(32, fsItalic, clBlack));

  Label3 = new TLabel(this);
  Label3->SetName("Label3");
  Label3->SetParent(this);
  Label3->SetAutoSize(false);
  // Lies below the 111 pixel client height, so the link comes into view only once the form is
  // maximized after staging.
  Label3->SetBounds(16, 504, 303, 23);
  Label3->SetTransparent(true);
  Label3->SetFont(ArialFont(19, fsItalic, clWhite));
  Label3->SetCursor(TCursor::crHandPoint);
  Label3->SetCaption(MakerUrl);
  Label3->OnClick = [this](TObject* s) { Label3Click(s); };

  Label4 = new TLabel(this);
  Label4->SetName("Label4");
  Label4->SetParent(this);
  Label4->SetBounds(4, 0, 0, 0);
  Label4->SetTransparent(true);
  Label4->SetFont(ArialFont(32, fsItalic, clWhite));

  ProgressBar2 = new TALProgressBar(this);
  ProgressBar2->SetName("ProgressBar2");
  ProgressBar2->SetParent(this);
  ProgressBar2->SetBounds(48, 40, 239, 29);
  ProgressBar2->SetBackgroundColor(4210688);
  ProgressBar2->SetPosTextSuffix("%");

  Image1 = new TImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetAutoSize(true);
  Image1->SetBounds(2, 2, 32, 32);
  // In a very silent run nothing is shown, so the icon is not drawn. Otherwise SetupIcon writes
  // the bitmap's pixels directly, and PictureChanged tells the control about it.
  if (SetupOptions.Mode != TSetupMode::VerySilent) {
    SetupIcon(Image1->Picture());
    Image1->PictureChanged();
  }

  // Created without an owner: the unique_ptr alone frees it. Its handlers capture this form, so it
  // must not outlive the form.
  unzipper = std::make_unique<TUnZip>(nullptr);
  unzipper->Name = "unzipper";
  unzipper->OnTotalPercentDone = [this](TUnZip* s, int32_t p) { unzipperTotalPercentDone(s, p); };
  unzipper->OnPromptForOverwrite = [this](TUnZip* s, bool& o, int32_t i, std::string& n) {
    unzipperPromptForOverwrite(s, o, i, n);
  };
  unzipper->OnBadPassword = [this](TUnZip* s, int32_t i, std::string& p) {
    unzipperBadPassword(s, i, p);
  };

  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  // An interval of 0 keeps the timer idle until FormShow sets one.
  Timer1->SetInterval(0);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
}

TForm1::~TForm1() {
  // Clears the global only if it still points here, so destroying an older form does not cut off a
  // newer one.
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(TObject*) {
  Form1 = this;
  SetupSettings.WelcomePicture = 0;
  BadPasswordCount = 0;
  std::string module = SetupOptions.ExePath;
  if (module.empty()) {
    std::vector<char> buffer(261);
    const uint32_t n = sys::GetModuleFileNameA(nullptr, buffer.data(), 261);
    // The returned length leaves out the closing zero, so the string holds just the path and not
    // the rest of the buffer.
    module.assign(buffer.data(), n);
  }
  SetupDir = StagingDirOf(module);
}

void TForm1::FormShow(TObject*) {
  // Staging starts from a timer tick, not from here, so the window is up and the message loop is
  // running before the long work begins.
  Timer1->SetInterval(1000);
}

// Needs PrivateDir, so MakePrivateStaging has to succeed first. Both streams close on leaving,
// before the unzipper opens the copy.
void TForm1::CopyArchivePart() {
  std::string module = SetupOptions.ExePath;
  if (module.empty()) {
    std::vector<char> buffer(261);
    const uint32_t n = sys::GetModuleFileNameA(nullptr, buffer.data(), 261);
    module.assign(buffer.data(), n);
  }
  // Copied in slices through one buffer: memory stays flat whatever the payload's size,
  // which a 32-bit process needs for large payloads.
  TFileStream source(module, fmOpenRead | fmShareDenyWrite);
  const std::string copy = PrivateDir + "backup.zip";
  try {
    TFileStream target(copy, fmCreate);
    // A signed setup's certificate table follows the payload: the copy ends before it.
    sys::pe::TStreamSource image(source);
    const auto size = static_cast<int64_t>(sys::pe::AppendedDataEnd(image, ArchiveCopyOffset));
    // Nothing is appended to the program: the copy stays an empty file.
    if (size <= ArchiveCopyOffset) return;
    source.SetPosition(ArchiveCopyOffset);
    std::vector<char> buffer(64 * 1024);
    for (int64_t left = size - ArchiveCopyOffset; left > 0;) {
      // The last slice is whatever is left. 150,000 bytes go as 65,536, 65,536 and 18,928, and
      // `left` then reaches 0. The buffer size bounds n, so the narrowing to 32 bits loses
      // nothing.
      const auto n = static_cast<int32_t>(std::min<int64_t>(left, buffer.size()));
      source.ReadBuffer(buffer.data(), n);
      target.WriteBuffer(buffer.data(), n);
      left -= n;
    }
  } catch (const EStreamError& e) {
    // Stream errors are turned into a text that names the folder and what the user can do;
    // Timer1Timer's Dispatch shows it.
    throw Exception("The setup could not copy its files into " + PrivateDir + " (" + e.what() +
                    "). Make room on that disk and start the setup again.");
  }
}

void TForm1::Timer1Timer(TObject*) {
  // Stops the timer first. Unpacking calls ProcessMessages, and another tick handled there would
  // start a second staging inside the first.
  Timer1->SetInterval(0);
  SetupSettings.ScriptLines.Clear();
  // A failure here or in staging leaves nothing to do: it is shown, then the run ends.
  if (!TakeSetupLock()) {
    EndSetup(SetupExit::AlreadyRunning);
    return;
  }
  // An error is shown by Dispatch and leaves `staged` false.
  bool staged = false;
  Application->Dispatch([&] {
    if (!MakePrivateStaging())
      throw Exception("The setup could not make a folder of its own in " + sys::GetTempFolder() +
                      ".");
    SetupLog("Staging into " + StagingDir);
    CopyArchivePart();
    ExtractFiles1Click(this);
    // Reached on a normal return too, when a refused password or a missing script has already
    // called EndSetup. `staged` therefore means only that nothing was thrown; the status recorded
    // earlier stands.
    staged = true;
  });
  if (!staged) {
    // The exception skipped the line that puts the cursor back after unpacking.
    Screen->SetCursor(TCursor::crDefault);
    EndSetup(SetupExit::NotStaged);
  }
}

void TForm1::ExtractFiles1Click(TObject*) {
  Screen->SetCursor(TCursor::crHourGlass);
  // Disabled before messages are processed, so clicks and keys cannot reach the form while it
  // unpacks.
  SetEnabled(false);
  Application->ProcessMessages();
  // Has to precede ReadZip, which looks for the archive's records by these signatures.
  SetZipSignatures(PayloadLayout::CentralSignature, MaskedLocalSignature ^ kSignatureMask,
                   PayloadLayout::EndSignature);
  Application->ProcessMessages();
  unzipper->SetZipName(PrivateDir + "backup.zip");
  unzipper->ReadZip();
  unzipper->FilesList().Add("*.*");
  unzipper->DoAll = true;
  unzipper->SetDestDir(ExtractFilePath(StagingDir));
  unzipper->RecreateDirs = false;
  unzipper->RetainAttributes = true;
  // Given in advance, so the password handler is called only if this value is refused.
  if (SetupOptions.PasswordGiven) unzipper->Password = SetupOptions.Password;
  unzipper->OnEndUnZip = [](TUnZip*, int32_t, const std::string& name) {
    SetupLog("Staged " + name);
  };
  // Faults are collected, not thrown from the handlers, so one message can name each file that
  // failed.
  FStagingFaults.clear();
  unzipper->OnBadCRC = [this](TUnZip* z, int32_t, int32_t, int32_t) {
    FStagingFaults.push_back(z->CurrentEntry().FileName() + ": the data is damaged (CRC error)");
  };
  unzipper->OnSkippingFile = [this](TUnZip*, TSkipReason reason, const std::string& name,
                                    int32_t, bool&) {
    // Reasons other than the three named are reported as a failed write.
    const char* why = reason == srBadPassword          ? "the password was not right"
                      : reason == srUnsupportedMethod ? "it is packed with an unknown method"
                      : reason == srNoOverwrite       ? "it was not replaced"
                                                      : "it could not be written (is the disk full?)";
    FStagingFaults.push_back(name + ": " + why);
  };
  UnZip(*unzipper);
  // Closed before deletion, because Windows does not delete a file that is held open without
  // delete sharing. The copy goes before faults are looked at, so it is removed on that path too.
  unzipper->CloseZip();
  if (sys::FileExists(PrivateDir + "backup.zip")) sys::DeleteFileA(PrivateDir + "backup.zip");
  // Comes before the fault check: the files skipped for want of a password are faults as well, and
  // throwing would show a second error for a run already ended.
  if (Application->Terminated()) return; // a refused password has ended the run
  if (!FStagingFaults.empty()) {
    std::string text = "The setup's files could not be unpacked:";
    for (const std::string& fault : FStagingFaults)
      text += "\r\n" + fault;
    text += "\r\nNothing was installed.";
    throw Exception(text);
  }
  Screen->SetCursor(TCursor::crDefault);
  SetEnabled(true);
  // A bar that stopped short of 100 is ended here, before further text reaches the terminal.
  SetupEndBar();

  ProgressBar2->SetPosition(0);
  Label2->Hide();
  ProgressBar2->Hide();
  Image1->Hide();
  SetColor(RGB(0, 128, 128));
  if (SetupOptions.Mode != TSetupMode::VerySilent) SetWindowState(TWindowState::wsMaximized);

  if (sys::FileExists(StagingDir + PayloadName::Script)) {
    try {
      ReadSetupScript();
    } catch (const EConvertError& e) {
      // A script value that does not convert is reported, and the run still goes on to the Welcome
      // page.
      SetupMessage(e.what());
    }
    Welcome->Show();
  } else {
    SetupMessage("Unable to create Setup.");
    EndSetup(SetupExit::NotStaged);
  }
}

void TForm1::Label3Click(TObject*) {
  SetupLog("Open " + Label3->Caption());
  // With no verb given, Windows uses the default action for the address, which opens it in the
  // browser.
  sys::ShellExecuteA(Handle(), nullptr, Label3->Caption().c_str(), nullptr, nullptr, 1);
}

void TForm1::unzipperTotalPercentDone(TUnZip*, int32_t percent) {
  ProgressBar2->SetPosition(percent);
  // The same percentage can be reported repeatedly. Without this test a second 100 would write the
  // finished bar again as another line.
  if (percent != FLastPercentShown) {
    FLastPercentShown = percent;
    SetupSayBar("Staging", percent);
  }
}

void TForm1::unzipperPromptForOverwrite(TUnZip*, bool& overWriteIt, int32_t, std::string&) {
  // Files already in the staging folder are replaced without asking.
  overWriteIt = true;
}

void TForm1::unzipperBadPassword(TUnZip*, int32_t, std::string& newPassword) {
  // Counts over the whole run, since only FormCreate sets it back to 0.
  ++BadPasswordCount;
  SetupLog(Format("Bad password (%d)", BadPasswordCount));
  // The first call asks for the password the entry needs; a later one follows a refusal.
  const bool retry = BadPasswordCount > 1 || SetupOptions.PasswordGiven;
  // A silent run has nobody to ask: the first refusal ends it.
  if (SilentRun()) {
    // Further entries can call again after the run has ended; the test keeps the explanation from
    // being repeated.
    if (!Application->Terminated()) SetupPassword(retry);
    EndSetup(SetupExit::NotStaged);
  }
  // The first two calls ask and the third ends the run, so a user gets two prompts. Once the run
  // has ended the unzipper receives an empty password and no question is shown.
  if (BadPasswordCount >= 3) EndSetup(SetupExit::NotStaged);
  newPassword = Application->Terminated() ? std::string() : SetupPassword(retry);
}
