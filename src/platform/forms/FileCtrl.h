// The drive list and the folder list of folder choosers. The two are independent;
// a form connects them in its handlers.
#pragma once

#include "platform/forms/Controls.h"

// The drives of the machine; Drive() is the chosen letter (upper case).
class TDriveComboBox : public TWinControl {
public:
  explicit TDriveComboBox(TComponent* owner);
  const char* ClassName() const noexcept override { return "TDriveComboBox"; }
  char Drive() const { return FDrive; }
  // Chooses a drive present in the list and reports the change; other letters are ignored.
  void SetDrive(char drive);
  // Row texts, such as "c: [SYSTEM]", one per drive.
  const std::vector<std::string>& Items() const { return FItems; }
  const std::vector<char>& Drives() const { return FDrives; }
  int32_t ItemIndex() const;
  void Rescan();
  TNotifyEvent OnChange;
  std::string Describe() const override;
  // The row of the chosen drive.
  std::string ShownText() const override;
  void DescribeWindow(TWindowDescription& desc) const override;
  void WindowRowChosen(int32_t row) override;

private:
  std::vector<char> FDrives;
  std::vector<std::string> FItems;
  char FDrive = 'C';
};

// The folder tree of one drive from its root down to the current folder, then the
// current folder's subfolders. Opening a row makes it the current folder.
class TDirectoryListBox : public TWinControl {
public:
  explicit TDirectoryListBox(TComponent* owner);
  const char* ClassName() const noexcept override { return "TDirectoryListBox"; }
  // Current folder as a full path ("C:\" for a root, else no trailing backslash).
  const std::string& Directory() const { return FDirectory; }
  void SetDirectory(const std::string& path);
  char Drive() const { return FDirectory.empty() ? 'C' : FDirectory[0]; }
  // Switches to the drive's current folder (the folder last shown on it).
  void SetDrive(char drive);
  int32_t ItemHeight() const { return 16; }
  int32_t Count() const { return static_cast<int32_t>(FRows.size()); }
  // Row text (the folder's name; the root row "C:\") and its indentation level.
  const std::string& Items(int32_t i) const { return FRows.at(static_cast<size_t>(i)).Name; }
  int32_t Level(int32_t i) const { return FRows.at(static_cast<size_t>(i)).Level; }
  std::string RowPath(int32_t i) const { return FRows.at(static_cast<size_t>(i)).Path; }
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t i);
  // What a double click on a row does.
  void OpenRow(int32_t i);
  TNotifyEvent OnChange;
  std::string Describe() const override;
  // The selected row's text.
  std::string ShownText() const override;
  void DescribeWindow(TWindowDescription& desc) const override;
  void WindowRowOpened(int32_t row) override { OpenRow(row); }

private:
  struct TRow {
    std::string Name, Path;
    int32_t Level = 0;
  };
  void BuildRows();
  std::string FDirectory;
  std::vector<TRow> FRows;
  int32_t FItemIndex = -1;
};
