/*
 * Keeps a list of drives and a list of folders in step with what the system reports. Choosing a
 * drive or opening a folder, from the window or from code, ends in one setter that drops unusable
 * or unchanged values, stores the new one, announces it with Changed and calls OnChange last.
 * Folder lists share one process-wide map of the folder last shown per drive, so a drive can
 * reopen where another list left it.
 */
#include "platform/forms/FileCtrl.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/FolderList.h"

#include <map>

namespace {

// The folder last shown on each drive: what a drive list switches to.
std::map<char, std::string>& DriveFolders() {
  static std::map<char, std::string> folders;
  return folders;
}

// Only ASCII letters change: 'c' (99) becomes 'C' (67). Drive letters are compared and used as map
// keys, so they need one case.
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// "C:\x\y\" -> "C:\x\y"; "c:" -> "C:\".
std::string NormalFolder(std::string path) {
  if (path.size() >= 2 && path[1] == ':') path[0] = Upper(path[0]);
  // Stopping at three characters keeps the backslash of a root: "C:\x\" loses it, "C:\" does not.
  while (path.size() > 3 && path.back() == '\\')
    path.pop_back();
  // On Windows a bare "C:" means the current folder of that drive, not its root.
  if (path.size() == 2 && path[1] == ':') path += '\\';
  return path;
}

} // namespace

// ---- TDriveComboBox

TDriveComboBox::TDriveComboBox(TComponent* owner) : TWinControl(owner) {
  FWidth = 145;
  FHeight = 19;
  FColor = clWindow;
  const std::string cwd = sys::GetCurrentDir();
  if (cwd.size() >= 2 && cwd[1] == ':') FDrive = Upper(cwd[0]);
  Rescan();
}

// FDrives and FItems are filled in the same order, so one index serves both. FDrive is left alone:
// if its drive has gone, ItemIndex returns -1 and ShownText is empty.
void TDriveComboBox::Rescan() {
  FDrives = sys::DriveLetters();
  FItems.clear();
  for (char d : FDrives) {
    std::string row = std::string(1, static_cast<char>(d - 'A' + 'a')) + ":";
    std::string label;
    if (sys::GetVolumeLabel(std::string(1, d) + ":\\", label) && !label.empty())
      row += " [" + label + "]";
    FItems.push_back(row);
  }
  Changed(TControlChange::Content);
}

int32_t TDriveComboBox::ItemIndex() const {
  for (size_t i = 0; i < FDrives.size(); ++i)
    if (FDrives[i] == FDrive) return static_cast<int32_t>(i);
  return -1;
}

void TDriveComboBox::SetDrive(char drive) {
  drive = Upper(drive);
  bool present = false;
  for (char d : FDrives)
    present = present || d == drive;
  // Stopping at an unchanged drive also keeps handlers that set each other's drive from calling
  // back without end.
  if (!present || drive == FDrive) return;
  FDrive = drive;
  Changed(TControlChange::Content);
  if (OnChange) OnChange(this);
}

std::string TDriveComboBox::Describe() const {
  std::string s = TControl::Describe() + " drive=" + std::string(1, FDrive) + ": [";
  for (size_t i = 0; i < FItems.size(); ++i)
    s += (i ? "|" : "") + FItems[i];
  return s + "]";
}

std::string TDriveComboBox::ShownText() const {
  const int32_t i = ItemIndex();
  return i >= 0 ? FItems[static_cast<size_t>(i)] : std::string();
}

void TDriveComboBox::DescribeWindow(TWindowDescription& desc) const {
  desc.Kind = TWindowKind::DriveList;
  desc.Text = ShownText();
  desc.Rows = FItems;
  desc.RowIndex = ItemIndex();
  desc.DropDownHeight = 200;
}

void TDriveComboBox::WindowRowChosen(int32_t row) {
  if (row >= 0 && row < static_cast<int32_t>(FDrives.size()))
    SetDrive(FDrives[static_cast<size_t>(row)]);
}

// ---- TDirectoryListBox

TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TWinControl(owner) {
  FWidth = 145;
  FHeight = 97;
  FColor = clWindow;
  std::string cwd = sys::GetCurrentDir();
  // Later code takes the first character as the drive and the first three as the root, so a path
  // without a drive letter cannot be kept.
  if (cwd.size() < 2 || cwd[1] != ':') cwd = "C:\\";
  FDirectory = NormalFolder(cwd);
  DriveFolders()[FDirectory[0]] = FDirectory;
  BuildRows();
}

// For "C:\a\b" the rows are "C:\" at level 0, "a" at 1, "b" at 2, then the subfolders of b at 3.
void TDirectoryListBox::BuildRows() {
  FRows.clear();
  const std::string root = FDirectory.substr(0, 3);
  FRows.push_back({root, root, 0});
  std::string path = root;
  size_t pos = 3;
  int32_t level = 0;
  while (pos < FDirectory.size()) {
    size_t end = FDirectory.find('\\', pos);
    if (end == std::string::npos) end = FDirectory.size();
    const std::string name = FDirectory.substr(pos, end - pos);
    path = (path.size() == 3 ? path : path + "\\") + name;
    FRows.push_back({name, path, ++level});
    pos = end + 1;
  }
  // Taken before the subfolders are added, so it points at the current folder's row: 2 when three
  // rows exist so far.
  FItemIndex = static_cast<int32_t>(FRows.size()) - 1;
  for (const std::string& sub : sys::SubFolders(FDirectory))
    FRows.push_back(
        {sub, (FDirectory.size() == 3 ? FDirectory : FDirectory + "\\") + sub, level + 1});
  Changed(TControlChange::Content);
}

void TDirectoryListBox::SetDirectory(const std::string& path) {
  // The copy matters: OpenRow passes a reference into FRows, which BuildRows clears.
  const std::string folder = NormalFolder(path);
  if (folder.size() < 3 || folder[1] != ':' || !sys::DirectoryExists(folder)) return;
  if (SameText(folder, FDirectory)) return;
  FDirectory = folder;
  DriveFolders()[folder[0]] = folder;
  BuildRows();
  if (OnChange) OnChange(this);
}

void TDirectoryListBox::SetDrive(char drive) {
  drive = Upper(drive);
  if (drive == Drive()) return;
  auto it = DriveFolders().find(drive);
  std::string target = it != DriveFolders().end() ? it->second : std::string(1, drive) + ":\\";
  // The remembered folder may have been deleted since, so the root is tried instead; SetDirectory
  // ignores that too if it does not exist.
  if (!sys::DirectoryExists(target)) target = std::string(1, drive) + ":\\";
  SetDirectory(target);
}

void TDirectoryListBox::SetItemIndex(int32_t i) {
  // -1 clears the selection. Moving it neither opens the folder nor calls OnChange.
  if (i < -1 || i >= Count()) return;
  FItemIndex = i;
  Changed(TControlChange::Content);
}

void TDirectoryListBox::OpenRow(int32_t i) {
  if (i < 0 || i >= Count()) return;
  SetDirectory(FRows[static_cast<size_t>(i)].Path);
}

std::string TDirectoryListBox::Describe() const {
  std::string s = TControl::Describe() + " dir=\"" + FDirectory + "\" [";
  for (size_t i = 0; i < FRows.size(); ++i)
    s += (i ? "|" : "") + FRows[i].Name;
  return s + "]";
}

std::string TDirectoryListBox::ShownText() const {
  return FItemIndex >= 0 && FItemIndex < Count() ? Items(FItemIndex) : std::string();
}

void TDirectoryListBox::DescribeWindow(TWindowDescription& desc) const {
  desc.Kind = TWindowKind::FolderList;
  desc.Text = FDirectory;
  desc.Rows.clear();
  desc.RowLevels.clear();
  for (const TRow& r : FRows) {
    desc.Rows.push_back(r.Name);
    desc.RowLevels.push_back(r.Level);
  }
  desc.RowIndex = FItemIndex;
}
