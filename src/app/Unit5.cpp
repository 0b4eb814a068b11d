/*
 * Reports the outcome of the installation, optionally starts the installed program, and ends the
 * run with a matching exit status. FormShow and Button1Click both draw on SetupProblems, so the
 * text on the page and the status agree. Button1Click works in a fixed order: program start,
 * status, restart, EndSetup.
 */
#include "app/Unit5.h"

#include "app/PageBuild.h"
#include "app/SetupRun.h"
#include "app/Unit3.h"
#include "app/global.h"
#include "platform/sys/Shell.h"
#include "platform/sys/Shutdown.h"

#include <cstdio>
#include <vector>

Tfinished* finished = nullptr;

Tfinished::Tfinished(TComponent* owner) : TForm(owner) {
  PageFrame(this, "finished", "Installation Complete", 475, 348);
  Image1 = Place<TImage>(this, this, "Image1", 12, 16, 137, 281);
  Image1->SetStretch(true);
  Label1 = Place<TLabel>(this, this, "Label1", 228, 16, 97, 13, "Installation Complete");
  Label2 = PlaceLabel(this, this, "Label2", 164, 64, 303, 73, " ");
  Label2->SetWordWrap(true);
  Bevel1 = Place<TBevel>(this, this, "Bevel1", -2, 308, 477, 13);
  Bevel1->SetShape(TBevelShape::bsTopLine);
  Button1 = Place<TButton>(this, this, "Button1", 384, 316, 75, 25, "&Finish");
  Button1->SetDefault(true);
  CheckBox1 = Place<TCheckBox>(this, this, "CheckBox1", 172, 272, 275, 13,
                               "Yes, I would like to run the program now");
  Memo1 = Place<TMemo>(this, this, "Memo1", 164, 140, 303, 124);
  Memo1->SetReadOnly(true);
  Memo1->SetScrollBars(TScrollStyle::ssVertical);
  Memo1->SetFont(ArialFont(11));
  // The memo and the check box start hidden; FormShow reveals each only when there are problems or
  // the script allows the run.
  Memo1->SetVisible(false);
  Button1->SetTabOrder(0);
  CheckBox1->SetTabOrder(1);
  Memo1->SetTabOrder(2);
  CheckBox1->SetVisible(false);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  OnCreate = [this](TObject*) { finished = this; };
  OnShow = [this](TObject* s) { FormShow(s); };
}

Tfinished::~Tfinished() {
  if (finished == this) finished = nullptr;
}

void Tfinished::FormShow(TObject*) {
  if (SetupSettings.AllowRunAfter == 1) CheckBox1->SetVisible(true);
  const std::vector<std::string>& problems = SetupProblems();
  if (problems.empty()) {
    Label2->SetCaption("Tessaly-Installer has successfully installed " + SetupSettings.AppName +
                       ".\rClick Finish to exit installer.");
  } else {
    Label2->SetCaption("The installation of " + SetupSettings.AppName +
                       " completed with problems. The steps listed below failed.");
    // Clearing first keeps a second showing from listing the same problems twice.
    Memo1->Lines().Clear();
    for (const std::string& problem : problems)
      Memo1->Lines().Add(problem);
    Memo1->SetVisible(true);
  }
  Image1->AssignPicture(Welcome->Image1->Picture());
  CheckBox1->SetCaption("I would like to &run " + SetupSettings.AppName + " now.");
  SetActiveControl(Button1);
  SetupLog("Page: Installation Complete");
}

void Tfinished::Button1Click(TObject*) {
  // This is a reference, so the added backslash stays in the settings: "C:\Demo" becomes
  // "C:\Demo\", and with "demo.exe" the program is "C:\Demo\demo.exe".
  std::string& dest = SetupSettings.DestinationDir;
  if (dest.empty() || dest.back() != '\\') dest += '\\';
  if (CheckBox1->Checked()) {
    const std::string program = dest + SetupSettings.AppExeName;
    SetupLog("Run " + program);
    sys::ShellExecuteA(nullptr, "open", program.c_str(), "", nullptr, 1);
  }
  int32_t status = SetupExit::Installed;
  if (!SetupProblems().empty()) {
    status = SetupExit::InstallFailed;
    // A silent run has nobody reading the memo, so the failed steps go to standard error as well.
    if (SilentRun()) {
      std::fprintf(stderr, "tessaly-setup: the installation of %s completed with problems:\n",
                   SetupSettings.AppName.c_str());
      for (const std::string& problem : SetupProblems())
        std::fprintf(stderr, "  %s\n", problem.c_str());
      std::fflush(stderr);
    }
  }
  if (SetupSettings.RestartAfter == 1) {
    if (SetupOptions.NoRestart) {
      SetupLog("Restart asked for, suppressed by /NORESTART");
      // Only a clean result turns into RestartSuppressed; InstallFailed is kept, so a caller still
      // learns of the failure.
      if (status == SetupExit::Installed) status = SetupExit::RestartSuppressed;
    } else {
      SetupMessage("The system will now reboot so installation can finish.");
      SetupLog("Restart");
      RemovePrivateStaging(); // nothing of the run may outlive the restart
      RestartWindows();
    }
  }
  // This is reached after a restart request too, because ExitWindowsEx only starts the shutdown
  // and returns.
  EndSetup(status);
}

void RestartWindows() {
  sys::HANDLE token = nullptr;
  // Adjusting needs TOKEN_ADJUST_PRIVILEGES; TOKEN_QUERY is needed as well because the previous
  // state is asked for below.
  if (sys::OpenProcessToken(sys::GetCurrentProcess(),
                            sys::TOKEN_ADJUST_PRIVILEGES | sys::TOKEN_QUERY, &token)) {
    sys::TOKEN_PRIVILEGES privileges{};
    // A privilege's LUID can differ from one boot to the next, so it is looked up by name each
    // time.
    if (sys::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege",
                                   &privileges.Privileges[0].Luid)) {
      privileges.PrivilegeCount = 1;
      privileges.Privileges[0].Attributes = sys::SE_PRIVILEGE_ENABLED;
      sys::TOKEN_PRIVILEGES previous{};
      uint32_t returned = 0;
      sys::AdjustTokenPrivileges(token, false, &privileges, sizeof previous, &previous,
                                 &returned);
    }
    sys::CloseHandle(token);
  }
  // The request is made even if the privilege could not be enabled. EWX_FORCE closes other
  // programs without letting them object, so their unsaved work is lost.
  sys::ExitWindowsEx(sys::EWX_REBOOT | sys::EWX_FORCE, 0);
}
