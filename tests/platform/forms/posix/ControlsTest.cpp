// Forms and controls on the headless backend: the readable dump, focus, choice controls,
// label sizing, pictures, the drive and folder lists.
#include "HeadlessFixture.h"

#include "common/TestSupport.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/FileCtrl.h"
#include "platform/forms/StdCtrls.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <filesystem>
#include <fstream>

namespace {

class ControlsTest : public HeadlessTest {};

template <class T>
T* Add(TWinControl* parent, int32_t l, int32_t t, int32_t w, int32_t h, const std::string& name,
       const std::string& caption = "") {
  // The form owns the control even when the parent is a group box, so owner and parent can differ:
  // TPage's Folder sits in Group but belongs to the page. A parent without a form becomes the
  // owner itself.
  T* c = new T(parent->ParentForm() ? static_cast<TComponent*>(parent->ParentForm()) : parent);
  c->SetName(name);
  c->SetParent(parent);
  c->SetBounds(l, t, w, h);
  // The caption comes after the bounds, so an auto-sized label added as 0x0 ends up with the size
  // of its text.
  if (!caption.empty()) c->SetCaption(caption);
  return c;
}

// A licence-like page: radio buttons enable a button that starts disabled.
class TPage : public TForm {
public:
  explicit TPage(TComponent* owner) : TForm(owner) {
    SetName("License");
    SetCaption("License Agreement");
    SetClientSize(476, 347);
    SetPosition(TPosition::poScreenCenter);
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetBorderIcons(0);
    SetFormStyle(TFormStyle::fsStayOnTop);
    Memo1 = Add<TMemo>(this, 12, 28, 449, 233, "Memo1");
    Memo1->SetReadOnly(true);
    Accept =
        Add<TRadioButton>(this, 12, 300, 197, 17, "RadioButton1", "I accept the License Agreement");
    Decline = Add<TRadioButton>(this, 12, 320, 197, 17, "RadioButton2",
                                "I do not accept the License Agrement");
    Cancel = Add<TButton>(this, 296, 308, 77, 25, "Button2", "&Cancel");
    Agree = Add<TButton>(this, 380, 308, 77, 25, "Button1", "I &Agree");
    // Cancel is created first, so the tab orders are set explicitly to put Agree ahead of it.
    Agree->SetTabOrder(0);
    Cancel->SetTabOrder(1);
    Agree->SetEnabled(false);
    // The handlers switch only the Agree button; unchecking the other radio button is left to the
    // controls.
    Accept->OnClick = [this](TObject*) { Agree->SetEnabled(true); };
    Decline->OnClick = [this](TObject*) { Agree->SetEnabled(false); };
    Group = Add<TGroupBox>(this, 156, 236, 317, 61, "GroupBox2", "Destination Folder");
    Folder = Add<TLabel>(Group, 8, 20, 0, 0, "destinationFolder", "--");
  }
  TMemo* Memo1;
  TRadioButton *Accept, *Decline;
  TButton *Cancel, *Agree;
  TGroupBox* Group;
  TLabel* Folder;
};

TEST_F(ControlsTest, DumpShowsControlsCaptionsGeometryAndState) {
  TPage* page = nullptr;
  Application->CreateForm(page);
  page->Show();
  const std::string dump = page->Dump();
  // The position is what centring gives on a 1024x768 screen: (1024 - 476) / 2 = 274, and (768 -
  // 347) / 2 rounded down to 210.
  EXPECT_NE(dump.find("TForm License \"License Agreement\" client 476x347 at 274,210 visible "
                      "dialog noclose stayontop centred"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("  TButton Button1 (380,308 77x25) \"I &Agree\" disabled tab=0\n"),
            std::string::npos)
      << dump;
  // Focus passes over Button1, which has tab order 0 but is disabled, and lands on the next in
  // order.
  EXPECT_NE(dump.find("  TButton Button2 (296,308 77x25) \"&Cancel\" tab=1 focused\n"),
            std::string::npos)
      << dump;
  // Children are indented under their parent; an auto-sized label takes its text's size.
  EXPECT_NE(dump.find("    TLabel destinationFolder (8,20 12x11) \"--\"\n"), std::string::npos)
      << dump;
  // A hidden control stays in the dump and is marked, rather than being left out.
  page->Folder->SetVisible(false);
  EXPECT_NE(page->Dump().find("\"--\" hidden"), std::string::npos);
}

TEST_F(ControlsTest, RadioButtonsExcludeEachOtherAndDriveTheAgreeButton) {
  TPage* page = nullptr;
  Application->CreateForm(page);
  page->Show();
  EXPECT_EQ(page->ActiveControl(), page->Cancel); // "I &Agree" is first but disabled
  D().Click(*page->Agree);                        // cannot: it is disabled
  // Queuing the click is harmless; the failure comes when Play tries to run it.
  EXPECT_THROW(D().Play(), TDriverFailure);
  // Discards the failed step, so that the next Play starts with the new ones.
  D().Reset();
  D().Click(*page->Accept);
  D().Click(*page->Agree);
  D().Play();
  EXPECT_TRUE(page->Accept->Checked());
  EXPECT_TRUE(page->Agree->Enabled());
  D().Click(*page->Decline);
  D().Play();
  EXPECT_FALSE(page->Accept->Checked());
  EXPECT_TRUE(page->Decline->Checked());
  EXPECT_FALSE(page->Agree->Enabled());

  // Added after the page is already on screen, and it must still be drivable.
  auto* box = Add<TCheckBox>(page, 172, 272, 275, 13, "CheckBox1", "Run");
  box->SetVisible(false);
  // The extra parentheses join both calls into one macro argument; without them the comma would
  // split it in two.
  EXPECT_THROW((D().Click(*box), D().Play()), TDriverFailure);
  D().Reset();
  box->SetVisible(true);
  D().Click(*box);
  D().Play();
  EXPECT_TRUE(box->Checked());
}

TEST_F(ControlsTest, LabelsMeasureDeterministicallyAndKeepLineBreaks) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* label = Add<TLabel>(form, 0, 0, 0, 0, "Label1", "abc");
  EXPECT_EQ(label->Width(), 18);
  EXPECT_EQ(label->Height(), 11);
  TFont big;
  big.Name = "Arial";
  big.Height = 32;
  big.Style = fsItalic;
  label->SetFont(big);
  // At height 32 a character is 18 pixels wide, so the width follows the font's height.
  EXPECT_EQ(label->Width(), 3 * 18);
  EXPECT_EQ(label->Height(), 32);
  label->SetFont(TFont{});
  label->SetCaption(std::string("installed App\r Click Finish"));
  // A lone carriage return breaks the line, giving 2 x 11 pixels.
  EXPECT_EQ(label->Height(), 22);
  // Both lines have 13 characters, as the space after the break counts: 13 x 6 = 78.
  EXPECT_EQ(label->Width(), 6 * 13);
  // Wrapped, it keeps its width and grows to its lines; 12 characters fit in 72 pixels:
  // "one two", "three four", "five".
  label->SetBounds(0, 0, 72, 10);
  label->SetWordWrap(true);
  // Adding "three" to the first line would make 13 characters, one too many, so it wraps. The
  // height of 10 set above is outgrown: three lines need 33.
  label->SetCaption("one two three four five");
  EXPECT_EQ(label->Width(), 72);
  EXPECT_EQ(label->Height(), 3 * 11);
}

TEST_F(ControlsTest, FormSurfaceShowsColoursResolvedWhenDrawn) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetClientSize(100, 60);
  form->SetColor(clBtnFace);
  auto* bevel = Add<TBevel>(form, 0, 30, 100, 13, "Bevel1");
  bevel->SetShape(TBevelShape::bsTopLine);
  auto* label = Add<TLabel>(form, 10, 5, 0, 0, "Label1", "Hi");
  TFont white;
  white.Color = clWhite;
  label->SetFont(white);
  label->SetTransparent(true);
  form->Show();
  const TBitmap& s = form->Surface();
  EXPECT_EQ(s.Pixel(50, 10), ColorToRGB(clBtnFace));
  // The top line is two rows, shadow at 30 and highlight at 31. The rest of the 13-pixel bevel
  // draws nothing, so row 32 shows the form again.
  EXPECT_EQ(s.Pixel(50, 30), ColorToRGB(clBtnShadow));
  EXPECT_EQ(s.Pixel(50, 31), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(s.Pixel(50, 32), ColorToRGB(clBtnFace));
  // The loops cover the label's own box: two characters at (10,5) fill 12x11 pixels, x 10 to 21
  // and y 5 to 15. White must come from the text, since the label is transparent over the
  // button-face colour.
  int white_pixels = 0;
  for (int32_t y = 5; y < 16; ++y)
    for (int32_t x = 10; x < 22; ++x)
      white_pixels += s.Pixel(x, y) == clWhite;
  EXPECT_GT(white_pixels, 10);

  // Teal and maximised: the whole screen-sized surface repainted in the new colour.
  form->SetColor(RGB(0, 128, 128));
  form->SetWindowState(TWindowState::wsMaximized);
  EXPECT_EQ(form->Width(), Screen->Width());
  EXPECT_EQ(form->Surface().Pixel(Screen->Width() - 1, Screen->Height() - 1), RGB(0, 128, 128));
}

// In a chain of lines each segment draws its own start, which fills the end point left out by the
// one before. Only the last end point, (4,4), stays white.
TEST_F(ControlsTest, CanvasLinesLeaveTheirEndPointOut) {
  TBitmap b;
  b.SetSize(5, 5);
  TCanvas& c = b.Canvas();
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, 5, 5));
  c.Pen.Color = clRed;
  c.MoveTo(4, 0);
  c.LineTo(0, 0);
  c.LineTo(0, 4);
  c.LineTo(4, 4);
  EXPECT_EQ(b.Pixel(4, 0), clRed);
  EXPECT_EQ(b.Pixel(0, 0), clRed);
  EXPECT_EQ(b.Pixel(0, 3), clRed);
  EXPECT_EQ(b.Pixel(0, 4), clRed);
  EXPECT_EQ(b.Pixel(3, 4), clRed);
  EXPECT_EQ(b.Pixel(4, 4), clWhite);
  // The pen still moves to the end point, though that pixel is not drawn; this is what makes
  // chained lines join.
  EXPECT_EQ(c.PenPos().X, 4);
  c.MoveTo(0, 0);
  c.LineTo(3, 3); // diagonal
  EXPECT_EQ(b.Pixel(2, 2), clRed);
  EXPECT_EQ(b.Pixel(3, 3), clWhite);
}

class PicturesTest : public HeadlessTest {};

// Turns the host path of the test file into the Windows form that the picture loader is given
// here.
std::string Data(const std::string& name) {
  return sys::WindowsPath(testing_support::TestData("forms/" + name));
}

TEST_F(PicturesTest, JpegAndIconLoadAndUnreadableFilesChangeNothing) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetClientSize(300, 300);
  form->SetColor(clSilver);
  auto* image = Add<TImage>(form, 2, 2, 137, 281, "Image1");
  image->SetStretch(true);
  ASSERT_TRUE(image->LoadPictureFromFile(Data("red40x20.jpg")))
      << "test data missing? " << Data("red40x20.jpg");
  EXPECT_EQ(image->Picture().Width(), 40);
  EXPECT_EQ(image->Picture().Height(), 20);
  const TColor red = image->Picture().Bitmap().Pixel(20, 10);
  // JPEG is lossy, so the decoded colour may be off by a few units. The later surface check
  // compares with the decoded pixel, not with these figures.
  EXPECT_NEAR(GetRValue(red), 200, 4);
  EXPECT_NEAR(GetGValue(red), 30, 4);
  EXPECT_NEAR(GetBValue(red), 40, 4);
  form->Show();
  // The last pixel inside the 137x281 frame at (2,2), far beyond the picture's own 40x20.
  EXPECT_EQ(form->Surface().Pixel(2 + 136, 2 + 280), red); // stretched to the frame

  // A failed load returns false and keeps the picture loaded before, still 40 wide.
  for (const char* bad : {"cut.jpg", "missing.jpg", "red40x20.bmp"}) {
    EXPECT_FALSE(image->LoadPictureFromFile(Data(bad))) << bad;
    EXPECT_EQ(image->Picture().Width(), 40) << bad;
  }

  auto* icon = Add<TImage>(form, 150, 2, 10, 10, "Icon");
  icon->SetAutoSize(true);
  ASSERT_TRUE(icon->LoadPictureFromFile(Data("halfblue.ico")));
  // Auto-size replaces the 10-pixel frame with the icon's 32, so the pixel at offset 28 below lies
  // inside the image.
  EXPECT_EQ(icon->Width(), 32);
  EXPECT_EQ(form->Surface().Pixel(150 + 4, 10), RGB(0, 0, 255));
  EXPECT_EQ(form->Surface().Pixel(150 + 28, 10), clSilver); // transparent half
}

class FileControlsTest : public HeadlessTest {};

TEST_F(FileControlsTest, DriveAndFolderListsFollowChoices) {
  testing_support::ScopedMachine machine("forms-filectrl");
  sys::ForceDirectories("C:\\Program Files\\App");
  sys::ForceDirectories("C:\\Program Files\\Another");
  // The folder name must match the Path entry written to drives.ini below, which is what makes it
  // drive D:.
  const std::string disk = machine.HostRoot() + "/disk_d";
  sys::ForceDirectories("C:\\x"); // keeps the machine's C: in place
  std::filesystem::create_directories(disk + "/Apps/Tool");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // drive list is built.
  std::ofstream(machine.HostRoot() + "/drives.ini")
      << "[D:]\nPath=disk_d\nType=removable\nLabel=BACKUP002\n";
  // Set before the controls are created, as they are expected to start on the current drive and
  // folder.
  ASSERT_TRUE(sys::SetCurrentDir("C:\\Program Files"));

  TForm* form = nullptr;
  Application->CreateForm(form);
  auto* edit = Add<TEdit>(form, 8, 40, 245, 21, "Edit1");
  auto* folders = Add<TDirectoryListBox>(form, 10, 70, 241, 99, "DirectoryListBox1");
  auto* drives = Add<TDriveComboBox>(form, 12, 180, 241, 19, "DriveComboBox1");
  // A drive choice travels along a chain: the combo box sets the folder list's drive, whose own
  // change event then copies the folder into the edit.
  drives->OnChange = [&](TObject*) { folders->SetDrive(drives->Drive()); };
  folders->OnChange = [&](TObject*) { edit->SetText(folders->Directory()); };
  form->Show();

  EXPECT_EQ(drives->Drive(), 'C');
  EXPECT_NE(drives->Describe().find("d: [BACKUP002]"), std::string::npos) << drives->Describe();
  EXPECT_EQ(folders->Directory(), "C:\\Program Files");
  // The list holds the path down to the current folder, then its subfolders by name: "C:\",
  // "Program Files", "Another", "App". Another was created after App, yet comes first.
  ASSERT_EQ(folders->Count(), 4);
  EXPECT_EQ(folders->Items(0), "C:\\");
  EXPECT_EQ(folders->Items(1), "Program Files");
  EXPECT_EQ(folders->Items(2), "Another");
  EXPECT_EQ(folders->Level(3), 2);
  // The selected item is the current folder, not the first subfolder.
  EXPECT_EQ(folders->ItemIndex(), 1);

  D().OpenFolder(*folders, "C:\\Program Files\\App");
  // The drive letter is accepted in lower case, although paths show it as "D:".
  D().SelectDrive(*drives, 'd');
  D().OpenFolder(*folders, "D:\\Apps");
  D().Play();
  EXPECT_EQ(edit->Text(), "D:\\Apps");
  D().SelectDrive(*drives, 'C'); // back where it was left on C:
  D().Play();
  EXPECT_EQ(edit->Text(), "C:\\Program Files\\App");
  // The folder does not exist, so the step cannot be carried out and Play throws.
  D().OpenFolder(*folders, "C:\\Windows\\Nowhere");
  EXPECT_THROW(D().Play(), TDriverFailure);
  sys::SetCurrentDir("Z:\\");
}

} // namespace
