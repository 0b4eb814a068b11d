// The gradient progress bar: a windowless bar of two or three blended colours, one colour
// or a tiled picture, the part beyond the position covered with a background colour,
// with an optional sunken border and a centred position text. Composed off-screen and
// copied to the screen in one operation.
#pragma once

#include "platform/forms/Controls.h"

#include <cstdint>
#include <string>

TESSALY_EXCEPTION_CLASS(ERangeError, Exception);

enum TProgressDirection : int32_t { pdLeftToRight, pdRightToLeft, pdBottomToTop, pdTopToBottom };
enum TBarColorStyle : int32_t { cs1Color, cs2Colors, cs3Colors };

class TALProgressBar : public TGraphicControl {
public:
  explicit TALProgressBar(TComponent* owner);
  ~TALProgressBar() override;
  const char* ClassName() const noexcept override { return "TALProgressBar"; }

  TColor BackgroundColor() const { return FBackgroundColor; }
  void SetBackgroundColor(TColor v);
  const TBitmap& BarBitmap() const { return *FBarBitmap; }
  void SetBarBitmap(const TBitmap& picture); // copied
  TColor BarColor1() const { return FBarColor1; }
  void SetBarColor1(TColor v);
  TColor BarColor2() const { return FBarColor2; }
  void SetBarColor2(TColor v);
  TColor BarColor3() const { return FBarColor3; }
  void SetBarColor3(TColor v);
  TBarColorStyle BarColorStyle() const { return FBarColorStyle; }
  void SetBarColorStyle(TBarColorStyle v);
  TColor BorderColor1() const { return FBorderColor1; }
  void SetBorderColor1(TColor v);
  TColor BorderColor2() const { return FBorderColor2; }
  void SetBorderColor2(TColor v);
  TProgressDirection Direction() const { return FDirection; }
  void SetDirection(TProgressDirection v);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t v);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t v);
  int32_t Position() const { return FPosition; }
  // Ignored when equal to the current value or outside Min..Max.
  void SetPosition(int32_t v);
  const std::string& PosTextPrefix() const { return FPosTextPrefix; }
  void SetPosTextPrefix(const std::string& v);
  const std::string& PosTextSuffix() const { return FPosTextSuffix; }
  void SetPosTextSuffix(const std::string& v);
  bool ShowBorder() const { return FShowBorder; }
  void SetShowBorder(bool v);
  bool ShowPosText() const { return FShowPosText; }
  void SetShowPosText(bool v);

  void Paint() override;
  void FontChanged() override;
  std::string Describe() const override;

  // Colour of stripe i (1..n) of a run from start to end.
  static TColor GradientColor(TColor start, TColor end, int32_t i, int32_t n);
  // The picture of the last paint.
  const TBitmap& DrawBuffer() const { return *FDrawBuffer; }

protected:
  void DrawBar(bool rebuild);
  void DrawBorder();
  void DrawPosText();
  void TileBarBitmap();
  void BuildGradient();

private:
  TColor FBackgroundColor = clBtnFace;
  TBitmap* FBarBitmap;
  TColor FBarColor1 = 0x00008000, FBarColor2 = 0x0000FFFF, FBarColor3 = 0x000000FF;
  TBarColorStyle FBarColorStyle = cs3Colors;
  TColor FBorderColor1 = clBtnShadow, FBorderColor2 = clBtnHighlight;
  TProgressDirection FDirection = pdLeftToRight;
  int32_t FMax = 100, FMin = 0, FPosition = 0;
  std::string FPosTextPrefix, FPosTextSuffix = "%";
  bool FShowBorder = true, FShowPosText = true;
  TBitmap* FDrawBuffer;
  TBitmap* FBarImage;
  bool FRebuildBar = true;
  // What the gradient in FBarImage was built from (colours resolved); Built false when
  // FBarImage holds no gradient. A paint for another property reuses it.
  struct TGradientKey {
    bool Built = false;
    TColor Colors[3] = {0, 0, 0};
    TBarColorStyle Style = cs3Colors;
    TProgressDirection Direction = pdLeftToRight;
    int32_t Width = 0, Height = 0;
    bool operator==(const TGradientKey&) const = default;
  } FGradientKey;
  TGradientKey CurrentGradientKey() const;
};
