// The standard controls: label, button, edit box, memo, radio button, check box, group box.
#pragma once

#include "platform/forms/Controls.h"

// Text on the parent's surface; sized to its text while AutoSize holds.
class TLabel : public TGraphicControl {
public:
  explicit TLabel(TComponent* owner);
  const char* ClassName() const noexcept override { return "TLabel"; }
  void SetCaption(const std::string& text) override;
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  void Paint() override;
  void FontChanged() override;
  std::string Describe() const override;

private:
  void AdjustSize();
  bool FAutoSize = true, FTransparent = false, FWordWrap = false;
};

class TButton : public TWinControl {
public:
  explicit TButton(TComponent* owner);
  const char* ClassName() const noexcept override { return "TButton"; }
  int32_t ModalResult() const { return FModalResult; }
  void SetModalResult(int32_t v) { FModalResult = v; }
  bool Default() const { return FDefault; }
  void SetDefault(bool v) { FDefault = v; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }
  void Click() override;
  void DescribeWindow(TWindowDescription& desc) const override;

private:
  int32_t FModalResult = mrNone;
  bool FDefault = false, FCancel = false;
};

// Single-line text field; the text is the caption.
class TEdit : public TWinControl {
public:
  explicit TEdit(TComponent* owner);
  const char* ClassName() const noexcept override { return "TEdit"; }
  const std::string& Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  void SetCaption(const std::string& text) override;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  // Shown in place of every character (a password field); 0 shows the text.
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char c);
  std::string ShownText() const override;
  TNotifyEvent OnChange;
  // Text typed by a person (or read back from the window): stores it and reports it.
  void TextEdited(const std::string& text);
  void DescribeWindow(TWindowDescription& desc) const override;
  void WindowTextEdited(const std::string& text) override { TextEdited(text); }

private:
  bool FReadOnly = false;
  char FPasswordChar = 0;
};

enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Multi-line text; Lines() is its content. Call LinesChanged after editing the list.
class TMemo : public TWinControl {
public:
  explicit TMemo(TComponent* owner);
  const char* ClassName() const noexcept override { return "TMemo"; }
  TStringList& Lines() { return FLines; }
  const TStringList& Lines() const { return FLines; }
  void SetLines(const TStringList& lines);
  void LoadLinesFromFile(const std::string& fileName);
  void LinesChanged() { Changed(TControlChange::Content); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle s);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v) { FWordWrap = v; }
  // The first line shown (headless: the lines scroll by whole pages of the box's height).
  int32_t TopLine() const { return FTopLine; }
  // PAGE DOWN (1) or PAGE UP (-1), as the box takes the key.
  void ScrollPages(int32_t pages);
  std::string Describe() const override;
  // The lines joined with CR LF, without a line break after the last one.
  std::string ShownText() const override;
  void DescribeWindow(TWindowDescription& desc) const override;

private:
  TStringList FLines;
  int32_t FTopLine = 0;
  bool FReadOnly = false, FWordWrap = true;
  TScrollStyle FScrollBars = TScrollStyle::ssNone;
};

// Selecting one radio button clears the others with the same parent.
class TRadioButton : public TWinControl {
public:
  explicit TRadioButton(TComponent* owner);
  const char* ClassName() const noexcept override { return "TRadioButton"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  void Click() override;
  std::string Describe() const override;
  bool ShownChecked() const override { return FChecked; }
  void DescribeWindow(TWindowDescription& desc) const override;

private:
  bool FChecked = false;
};

class TCheckBox : public TWinControl {
public:
  explicit TCheckBox(TComponent* owner);
  const char* ClassName() const noexcept override { return "TCheckBox"; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  void Click() override; // toggles, then reports the click
  std::string Describe() const override;
  bool ShownChecked() const override { return FChecked; }
  void DescribeWindow(TWindowDescription& desc) const override;

private:
  bool FChecked = false;
};

// A framed, captioned container.
class TGroupBox : public TWinControl {
public:
  explicit TGroupBox(TComponent* owner);
  const char* ClassName() const noexcept override { return "TGroupBox"; }
  void DescribeWindow(TWindowDescription& desc) const override;
};
