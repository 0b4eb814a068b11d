#include "app/global.h"

#include "app/SetupRun.h"
#include "app/Unit1.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/sys/FileSystem.h"

TSetupSettings SetupSettings;
std::string StagingDir;

std::string StagingDirOf(const std::string& modulePath) {
  return IncludeTrailingBackslash(ExtractFilePath(modulePath));
}

void ReadSetupScript() {
  SetupSettings.ScriptLines.LoadFromFile(StagingDir + PayloadName::Script);
  TScriptFormHooks hooks;
  hooks.WindowTitle = [](const std::string& title) {
    if (!Form1) return;
    Form1->Label1->SetTop(8);
    Form1->Label1->SetLeft(13);
    Form1->Label4->SetTop(4);
    Form1->Label4->SetLeft(9);
    Form1->Label1->SetCaption(title);
    Form1->Label4->SetCaption(title);
  };
  hooks.CompanyUrl = [](const std::string& url) {
    if (Form1) Form1->Label3->SetCaption(url);
  };
  ApplyScriptLines(SetupSettings, hooks);
}

void CancelSetup() {
  if (SetupConfirm("Setup is not complete. If you quit the setup program now, the program will "
                   "not be installed. Press OK to quit.") != mrOk)
    return;
  const std::string listName = StagingDir + PayloadName::StagingList;
  if (sys::FileExists(listName)) {
    // The whole list is read first: it may name itself.
    TStringList list;
    list.LoadFromFile(listName);
    for (const std::string& line : list.Lines()) {
      const std::string name = ExtractFileName(line);
      // A line without a file-name part would name the staging folder itself.
      if (name.empty()) continue;
      if (sys::DeleteFileA(StagingDir + name)) SetupLog("Deleted " + StagingDir + name);
    }
  }
  EndSetup(SetupExit::Cancelled);
}
