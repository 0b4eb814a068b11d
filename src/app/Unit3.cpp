/*
 * Builds the first wizard page and decides which page follows it. Its Image1 is also the source
 * from which the install, progress and finish pages copy their picture when they are shown, so
 * Welcome must outlive their showing. The constructor puts in the built-in picture, and FormShow
 * may replace it with a staged one before those pages copy it.
 */
#include "app/Unit3.h"

#include "app/PageBuild.h"
#include "app/SetupPictures.h"
#include "app/SetupRun.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit4.h"
#include "app/global.h"
#include "platform/sys/FileSystem.h"

TWelcome* Welcome = nullptr;

TWelcome::TWelcome(TComponent* owner) : TForm(owner) {
  PageFrame(this, "Welcome", "Welcome", 475, 341);
  Label1 = PlaceText(this, this, "Label1", 176, 16, 277, 37,
                     "It is strongly recommended that you exit all windows programs before "
                     "installing this application.");
  Label2 = PlaceText(this, this, "Label2", 176, 88, 261, 33, "");
  Label4 = PlaceText(this, this, "Label4", 176, 136, 265, 73, "");
  Label3 = PlaceText(this, this, "Label3", 176, 242, 269, 49,
                     "When you are ready to continue click the Next> button to continue the "
                     "Installation.");
  Bevel1 = Place<TBevel>(this, this, "Bevel1", 0, 298, 477, 13);
  Bevel1->SetShape(TBevelShape::bsTopLine);
  // The image control is created in every mode, since later pages read its picture without
  // checking; in a very silent run only the picture is left out.
  Image1 = Place<TImage>(this, this, "Image1", 12, 16, 137, 281);
  Image1->SetStretch(true);
  // Nobody sees a very silent run's pictures: none is made or decoded.
  if (SetupOptions.Mode != TSetupMode::VerySilent) {
    WizardPicture(Image1->Picture());
    // The picture was filled through Picture(), behind the control's back, so the control has to
    // be told of the change.
    Image1->PictureChanged();
  }
  Label5 = Place<TLabel>(this, this, "Label5", 2, 324, 0, 0,
                         std::string("Tessaly-Installer   ") + MakerUrl);
  Button1 = Place<TButton>(this, this, "Button1", 308, 308, 75, 25, "&Cancel");
  Button2 = Place<TButton>(this, this, "Button2", 384, 308, 75, 25, "&Next>");
  Button1->SetCancel(true);
  Button2->SetDefault(true);
  Button1->SetTabOrder(0);
  Button2->SetTabOrder(1);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
}

TWelcome::~TWelcome() {
  if (Welcome == this) Welcome = nullptr;
}

void TWelcome::FormCreate(TObject*) {
  Welcome = this;
}

void TWelcome::FormShow(TObject*) {
  // Cancel stays first in tab order, but the way on is where the focus starts.
  SetActiveControl(Button2);
  SetupLog("Page: Welcome");
  const std::string picture = StagingDir + PayloadName::Picture;
  // An unreadable picture leaves the built-in one in place.
  if (SetupSettings.WelcomePicture == 1 && SetupOptions.Mode != TSetupMode::VerySilent &&
      sys::FileExists(picture))
    if (Image1->LoadPictureFromFile(picture)) SetupLog("Welcome picture " + picture);
}

void TWelcome::Button2Click(TObject*) {
  Hide();
  // The script's licence file name decides the route: when it is empty the licence page is skipped
  // and Install comes next.
  if (!SetupSettings.LicenseFileName.empty())
    License->Show();
  else
    Install->Show();
}

void TWelcome::Button1Click(TObject*) {
  CancelSetup();
}
