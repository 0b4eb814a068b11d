/*
 * Lets the user pick a destination by typing it, by folder or by drive, and writes the result into
 * the install page's caption. Edit1 holds the answer; the two lists only feed it through their
 * OnChange handlers. StartAt is called before ShowModal to bring all three in line with the
 * current destination.
 */
#include "app/Unit6.h"

#include "app/PageBuild.h"
#include "app/Unit4.h"
#include "app/global.h"
#include "platform/sys/FileSystem.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(TComponent* owner) : TForm(owner) {
  PageFrame(this, "Form6", "Choose Destination Directory", 259, 269);
  Label1 = Place<TLabel>(this, this, "Label1", 8, 20, 168, 13,
                         "Please choose the installation Path:");
  Label1->SetTransparent(true);
  Edit1 = Place<TEdit>(this, this, "Edit1", 8, 40, 245, 21);
  DirectoryListBox1 = Place<TDirectoryListBox>(this, this, "DirectoryListBox1", 10, 70, 241, 99);
  DriveComboBox1 = Place<TDriveComboBox>(this, this, "DriveComboBox1", 12, 180, 241, 19);
  Button1 = Place<TButton>(this, this, "Button1", 100, 240, 75, 25, "&Cancel");
  Button2 = Place<TButton>(this, this, "Button2", 180, 240, 75, 25, "&OK");
  Button1->SetCancel(true);
  Button2->SetDefault(true);
  Edit1->SetTabOrder(0);
  DirectoryListBox1->SetTabOrder(1);
  DriveComboBox1->SetTabOrder(2);
  Button1->SetTabOrder(3);
  Button2->SetTabOrder(4);
  // Both lists start at the working folder and its drive.
  const std::string cwd = sys::GetCurrentDir();
  if (!cwd.empty()) {
    DirectoryListBox1->SetDirectory(cwd);
    DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
  }
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  // The change handlers are attached after the lists got their first folder, so that setup leaves
  // Edit1 untouched.
  DriveComboBox1->OnChange = [this](TObject* s) { DriveComboBox1Change(s); };
  DirectoryListBox1->OnChange = [this](TObject* s) { DirectoryListBox1Change(s); };
  OnCreate = [this](TObject*) { Form6 = this; };
  SetActiveControl(Button2);
}

TForm6::~TForm6() {
  if (Form6 == this) Form6 = nullptr;
}

void TForm6::Button2Click(TObject*) {
  // An empty path sets no modal result, so the dialog stays open.
  if (Edit1->Text().empty()) return;
  Install->destinationFolder->SetCaption(Edit1->Text());
  SetModalResult(mrOk);
}

void TForm6::Button1Click(TObject*) {
  SetModalResult(mrCancel);
}

void TForm6::StartAt(const std::string& destination) {
  std::string folder = destination;
  // Cuts one folder at a time until one exists. If only the root does, "C:\Apps\Demo" becomes
  // "C:\Apps" and then "C:\", whose length of 3 ends the loop.
  while (folder.size() > 3 && !sys::DirectoryExists(folder)) {
    const size_t cut = folder.find_last_of('\\');
    // Without a backslash at index 2 or later there is no parent folder left to cut to, as with
    // "\\server".
    if (cut == std::string::npos || cut < 2) break;
    folder.resize(cut == 2 ? 3 : cut); // "C:\" keeps its backslash
  }
  if (folder.size() >= 2 && folder[1] == ':') {
    DriveComboBox1->SetDrive(folder[0]);
    DirectoryListBox1->SetDirectory(folder);
  }
  // Set last, because moving the lists can raise handlers that overwrite Edit1 with the existing
  // parent folder.
  Edit1->SetText(destination);
}

std::string TForm6::AppFolderName() {
  std::string dest = SetupSettings.DestinationDir;
  while (!dest.empty() && dest.back() == '\\')
    dest.pop_back();
  // "Tools\Demo\" gives "Demo", a plain "Demo" is returned whole, and "C:\" gives an empty name.
  return dest.substr(dest.find_last_of("\\:") == std::string::npos
                         ? 0
                         : dest.find_last_of("\\:") + 1);
}

// The drive's current folder, with the application's folder name kept after it: choosing
// a drive moves the installation there, it does not install into the bare folder.
void TForm6::DriveComboBox1Change(TObject*) {
  // The folder list must change drive first, since its directory is read below: "D:\" and "Demo"
  // give "D:\Demo".
  DirectoryListBox1->SetDrive(DriveComboBox1->Drive());
  const std::string name = AppFolderName();
  if (name.empty()) return;
  std::string folder = DirectoryListBox1->Directory();
  if (folder.empty() || folder.back() != '\\') folder += '\\';
  Edit1->SetText(folder + name);
}

void TForm6::DirectoryListBox1Change(TObject*) {
  // Unlike a drive change, a chosen folder is taken as it is, with no application name added.
  Edit1->SetText(DirectoryListBox1->Directory());
}
