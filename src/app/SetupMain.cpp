#include "app/SetupMain.h"

#include "app/PageRunner.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "app/Unit4.h"
#include "app/Unit5.h"
#include "app/Unit6.h"
#include "app/Unit7.h"
#include "app/global.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/sys/Console.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/ShellLink.h"
#include "platform/sys/UiHooks.h"

#include <cstdio>
#include <memory>

namespace {

// The unzip component's own boxes in a run where nobody answers them: an OK box is
// taken as read; a question cannot be answered and ends the run.
class TUnattendedHooks : public sys::TUiHooks {
public:
  explicit TUnattendedHooks(sys::TUiHooks* inner) : FInner(inner) {}
  void ProcessMessages() override { FInner->ProcessMessages(); }
  void SetCursor(sys::TCursorKind c) override { FInner->SetCursor(c); }
  int32_t MessageBox(const std::string& text, const std::string&, uint32_t flags) override {
    switch (flags & 0xF) {
    case sys::MB_OKCANCEL:
    case sys::MB_YESNO:
      if (SetupOptions.Terminal) {
        const int32_t a = SetupConfirm(text);
        if (a == mrOk) return (flags & 0xF) == sys::MB_YESNO ? sys::IDYES : sys::IDOK;
        return (flags & 0xF) == sys::MB_YESNO ? sys::IDNO : sys::IDCANCEL;
      }
      SetupConfirm(text);
      EndSetup(SetupExit::NotStaged);
      return (flags & 0xF) == sys::MB_YESNO ? sys::IDNO : sys::IDCANCEL;
    default:
      SetupMessage(text);
      return sys::IDOK;
    }
  }

private:
  sys::TUiHooks* FInner;
};

std::unique_ptr<TUnattendedHooks> Hooks;
sys::TUiHooks* HooksBefore = nullptr; // put back when the run ends
std::unique_ptr<TPageRunner> Runner;

} // namespace

void PrepareSetup(const TSetupOptions& options) {
  BeginSetupRun(options);
  SetupSettings = TSetupSettings();
  StagingDir.clear();
  sys::CoInitialize(nullptr);
  Application->Initialize();
  Application->SetTitle("installer");
  // Errors that leave a handler: the standard error box, or the log of a run without one.
  Application->OnException = [](const std::exception& e) {
    if (SilentRun() || SetupOptions.Terminal) {
      SetupMessage(e.what());
      return;
    }
    SetupLog(std::string("Error: ") + e.what());
    Application->MessageBox(e.what(), Application->Title(),
                            uint32_t{sys::MB_OK} | uint32_t{mbIconError});
  };
  TForm1* form1 = nullptr;
  TWelcome* welcome = nullptr;
  TLicense* license = nullptr;
  TInstall* install = nullptr;
  Tfinished* finishedPage = nullptr;
  TForm6* form6 = nullptr;
  TForm7* form7 = nullptr;
  Application->CreateForm(form1);
  Application->CreateForm(welcome);
  Application->CreateForm(license);
  Application->CreateForm(install);
  Application->CreateForm(finishedPage);
  Application->CreateForm(form6);
  Application->CreateForm(form7);
  // Nothing of a very silent run is seen: its windows live off the screen.
  if (options.Mode == TSetupMode::VerySilent)
    for (TForm* f : Application->Forms()) {
      f->SetPosition(TPosition::poDesigned);
      f->SetBounds(-30000, -30000, f->Width(), f->Height());
    }
  Runner.reset();
  if (SilentRun() || options.Terminal) {
    Runner = std::make_unique<TPageRunner>(form1, SilentRun() ? TPageRunner::TKind::Autopilot
                                                              : TPageRunner::TKind::Terminal);
    Runner->Start();
    // The forms library installs its hooks when the loop starts; ours go in front of them.
    auto* start = new TTimer(form1);
    start->SetName("HooksTimer");
    start->SetInterval(1);
    start->OnTimer = [start](TObject*) {
      start->SetInterval(0);
      HooksBefore = &sys::UiHooks();
      Hooks = std::make_unique<TUnattendedHooks>(HooksBefore);
      sys::SetUiHooks(Hooks.get());
    };
  }
}

int32_t CompleteSetup() {
  RemovePrivateStaging();
  ReleaseSetupLock();
  if (Hooks) {
    sys::SetUiHooks(HooksBefore);
    Hooks.reset();
  }
  Runner.reset();
  sys::CoUninitialize();
  return FinishSetupRun();
}

int32_t RunSetup(const TSetupOptions& options) {
  PrepareSetup(options);
  Application->Run();
  return CompleteSetup();
}

int SetupMain(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  TSetupOptions options;
  std::string error;
  if (!ParseSetupSwitches(args, options, error)) {
    std::fprintf(stderr, "tessaly-setup: %s\n\n%s", error.c_str(), SetupUsage().c_str());
    return SetupExit::BadCommandLine;
  }
  if (options.Help) {
    std::fputs(SetupUsage().c_str(), stdout);
    return 0;
  }
  // A relative folder counts from where the setup was started, before anything is written;
  // the uninstall entry then names the folder itself.
  if (options.DirGiven) {
    std::string dir;
    if (!AbsoluteFolder(options.Dir, sys::GetCurrentDir(), dir)) {
      std::fprintf(stderr, "tessaly-setup: the folder of /DIR=%s cannot be made a full path\n",
                   options.Dir.c_str());
      return SetupExit::BadCommandLine;
    }
    options.Dir = dir;
  }
#ifndef _WIN32
  // Without windows the wizard needs a person at a terminal to answer it.
  if (options.Mode == TSetupMode::Wizard) {
    if (!sys::StdInIsTerminal()) {
      std::fprintf(stderr,
                   "tessaly-setup: no terminal to run the wizard in; start it from a terminal, "
                   "or use /SILENT or /VERYSILENT\n");
      return SetupExit::BadCommandLine;
    }
    options.Terminal = true;
  }
#endif
  return RunSetup(options);
}
