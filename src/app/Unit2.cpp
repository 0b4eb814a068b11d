/*
 * Shows the staged licence text and opens the way to the install page only after the user accepts
 * it. The constructor builds the controls and wires the handlers; the page becomes reachable
 * through License once OnCreate is raised. The radio buttons do no more than switch Button1 on or
 * off, and Button1 then hands over to Install, which must exist by that time.
 */
#include "app/Unit2.h"

#include "app/PageBuild.h"
#include "app/SetupRun.h"
#include "app/Unit4.h"
#include "app/global.h"
#include "platform/sys/FileSystem.h"

TLicense* License = nullptr;

TLicense::TLicense(TComponent* owner) : TForm(owner) {
  PageFrame(this, "License", "License Agreement", 476, 347);
  Label1 = Place<TLabel>(this, this, "Label1", 12, 8, 333, 14,
                         "Please press PAGE DOWN to see the rest of the License Agreement.");
  Label1->SetFont(ArialFont(11));
  Memo1 = Place<TMemo>(this, this, "Memo1", 12, 28, 449, 233);
  Memo1->SetReadOnly(true);
  Memo1->SetScrollBars(TScrollStyle::ssVertical);
  // The memo takes the form's own colour, so the read-only text does not look like an input field.
  Memo1->SetColor(Color());
  Memo1->SetFont(ArialFont(11));
  Label2 = Place<TLabel>(this, this, "Label2", 12, 268, 367, 14,
                         "By installing and using the SOFTWARE you are agreeing to the above "
                         "terms.");
  Label2->SetFont(ArialFont(11));
  Bevel1 = Place<TBevel>(this, this, "Bevel1", -1, 292, 477, 13);
  Bevel1->SetShape(TBevelShape::bsTopLine);
  RadioButton1 = Place<TRadioButton>(this, this, "RadioButton1", 12, 300, 197, 17,
                                     "I accept the &License Agreement");
  RadioButton1->SetFont(ArialFont(11));
  RadioButton2 = Place<TRadioButton>(this, this, "RadioButton2", 12, 320, 197, 17,
                                     "I do &not accept the License Agrement");
  RadioButton2->SetFont(ArialFont(11));
  Button2 = Place<TButton>(this, this, "Button2", 296, 308, 77, 25, "&Cancel");
  Button1 = Place<TButton>(this, this, "Button1", 380, 308, 77, 25, "I &Agree");
  Button1->SetTabOrder(0);
  Button2->SetTabOrder(1);
  Memo1->SetTabOrder(2);
  RadioButton1->SetTabOrder(3);
  RadioButton2->SetTabOrder(4);
  // Neither choice counts as acceptance at first, so the page opens with no way forward but
  // Cancel.
  Button1->SetEnabled(false);
  Button1->SetDefault(true);
  Button2->SetCancel(true);
  RadioButton1->OnClick = [this](TObject* s) { RadioButton1Click(s); };
  RadioButton2->OnClick = [this](TObject* s) { RadioButton2Click(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
}

TLicense::~TLicense() {
  // The check keeps the destruction of another instance from clearing a pointer that is not its
  // own.
  if (License == this) License = nullptr;
}

void TLicense::FormCreate(TObject*) {
  License = this;
}

void TLicense::FormShow(TObject*) {
  // The text has the focus, so that PAGE DOWN reads on at once, as Label1 asks; Enter
  // still presses "I Agree" once it is enabled, Escape "Cancel".
  SetActiveControl(Memo1);
  SetupLog("Page: License Agreement");
  // StagingDir is read at each showing, so the payload must be staged before the page appears;
  // without the file the memo keeps its content.
  const std::string text = StagingDir + PayloadName::Licence;
  if (sys::FileExists(text)) Memo1->LoadLinesFromFile(text);
}

void TLicense::RadioButton1Click(TObject*) {
  Button1->SetEnabled(true);
}

void TLicense::RadioButton2Click(TObject*) {
  Button1->SetEnabled(false);
}

// The radio buttons are not read here: acceptance rests entirely on Button1 being enabled.
void TLicense::Button1Click(TObject*) {
  SetupLog("License accepted");
  Hide();
  Install->Show();
}

void TLicense::Button2Click(TObject*) {
  CancelSetup();
}
