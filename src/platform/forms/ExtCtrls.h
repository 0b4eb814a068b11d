// Image, bevel and timer.
#pragma once

#include "platform/forms/Controls.h"

// Shows a picture; Stretch scales it to the control, AutoSize sizes the control to it.
class TImage : public TGraphicControl {
public:
  explicit TImage(TComponent* owner);
  const char* ClassName() const noexcept override { return "TImage"; }
  TPicture& Picture() { return FPicture; }
  const TPicture& Picture() const { return FPicture; }
  // Call after changing the picture in place (loading, assigning).
  void PictureChanged();
  bool LoadPictureFromFile(const std::string& fileName);
  void AssignPicture(const TPicture& source);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  void Paint() override;
  std::string Describe() const override;

private:
  TPicture FPicture;
  TBitmap FScaled; // the picture as last composed for the control's size and background
  bool FScaledValid = false;
  bool FStretch = false, FAutoSize = false;
};

enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine };
enum class TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
  explicit TBevel(TComponent* owner);
  const char* ClassName() const noexcept override { return "TBevel"; }
  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape s);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle s);
  void Paint() override;
  std::string Describe() const override;

private:
  TBevelShape FShape = TBevelShape::bsBox;
  TBevelStyle FStyle = TBevelStyle::bsLowered;
};

// Fires OnTimer every Interval milliseconds while Enabled and Interval > 0.
class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  const char* ClassName() const noexcept override { return "TTimer"; }
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t ms);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  bool Running() const { return FEnabled && FInterval > 0; }
  TNotifyEvent OnTimer;
  // Called by the message loop when the interval has elapsed.
  void Timer();
  intptr_t Id() const { return FId; }

private:
  void Update();
  uint32_t FInterval = 1000;
  bool FEnabled = true;
  intptr_t FId = 0;
};
