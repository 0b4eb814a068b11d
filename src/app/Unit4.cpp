#include "app/Unit4.h"

#include "app/InstallView.h"
#include "app/PageBuild.h"
#include "app/SetupRun.h"
#include "app/Unit3.h"
#include "app/Unit6.h"
#include "app/global.h"
#include "install/InstallEngine.h"
#include "install/InstallScope.h"

#include <cstring>

TInstall* Install = nullptr;

TInstall::TInstall(TComponent* owner) : TForm(owner) {
  PageFrame(this, "Install", "Install", 477, 348);
  Image1 = Place<TImage>(this, this, "Image1", 12, 16, 137, 281);
  Image1->SetStretch(true);
  Bevel1 = Place<TBevel>(this, this, "Bevel1", 4, 310, 477, 13);
  Bevel1->SetShape(TBevelShape::bsTopLine);
  Label2 = PlaceText(this, this, "Label2", 160, 16, 297, 57,
                     "To install to this folder, click the Install button. To install to a "
                     "different folder click the browse button.");
  Label2->SetTransparent(true);
  Button1 = Place<TButton>(this, this, "Button1", 316, 320, 75, 25, "&Cancel");
  Button2 = Place<TButton>(this, this, "Button2", 396, 320, 75, 25, "&Install");
  Button1->SetCancel(true);
  Button2->SetDefault(true);
  GroupBox2 = Place<TGroupBox>(this, this, "GroupBox2", 156, 236, 317, 61, "Destination Folder");
  Button1->SetTabOrder(0);
  Button2->SetTabOrder(1);
  GroupBox2->SetTabOrder(2);
  destinationFolder = Place<TLabel>(this, GroupBox2, "destinationFolder", 8, 20, 0, 0, "--");
  destinationFolder->SetFont(ArialFont(11));
  Button3 = Place<TButton>(this, GroupBox2, "Button3", 236, 36, 73, 21, "&Browse");
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
}

TInstall::~TInstall() {
  if (Install == this) Install = nullptr;
}

void TInstall::FormCreate(TObject*) {
  Install = this;
  InstallPageShown = false;
}

void TInstall::FormShow(TObject*) {
  if (!InstallPageShown) {
    InstallPageShown = true;
    const std::string userFolder = SetupSettings.Scope == TInstallScope::CurrentUser
                                       ? UserDestination(SetupSettings.DestinationDir)
                                       : std::string();
    destinationFolder->SetCaption(userFolder.empty() ? "C:\\" + SetupSettings.DestinationDir
                                                     : userFolder);
    // Installed before: the application's folder is where that install put it.
    const std::string recorded = EarlierDestination(SetupSettings.Scope, SetupSettings.AppName);
    if (!recorded.empty()) {
      destinationFolder->SetCaption(recorded);
      SetupLog("Installed before into " + recorded);
    }
    // An administrator's folder replaces the script's default, as a person would.
    if (SetupOptions.DirGiven) destinationFolder->SetCaption(SetupOptions.Dir);
    SetActiveControl(Button2);
    SetupLog("Page: Install, destination " + destinationFolder->Caption());
  }
  Image1->AssignPicture(Welcome->Image1->Picture());
}

void TInstall::Button3Click(TObject*) {
  Form6->StartAt(destinationFolder->Caption());
  Form6->ShowModal();
}

void TInstall::Button1Click(TObject*) {
  CancelSetup();
}

void TInstall::Button2Click(TObject*) {
  SetupLog("Install into " + destinationFolder->Caption());
  TSetupInstallView view;
  TInstallEngine engine(SetupSettings, StagingDir, view);
  bool finished = false;
  Application->Dispatch([&] {
    // A destination that cannot be made leaves the page for another try; a silent run has
    // nobody to try again.
    if (!engine.Install() && SilentRun()) EndSetup(SetupExit::InstallFailed);
    finished = true;
  });
  // Nothing on the progress form can be clicked any more after an error: Dispatch has
  // shown it, and the run ends instead of leaving the user in front of it.
  if (!finished) EndSetup(SetupExit::InstallFailed);
}
