#include "app/SetupPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

uint32_t Argb(int32_t r, int32_t g, int32_t b) {
  auto c = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

uint32_t Mix(uint32_t a, uint32_t b, double t) {
  auto ch = [&](int shift) {
    const double x = ((a >> shift) & 0xFF) * (1 - t) + ((b >> shift) & 0xFF) * t;
    return static_cast<uint32_t>(std::lround(x)) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// A parcel (the payload) seen from above the front corner: lid, left and right faces.
void Parcel(TBitmap& b, double cx, double cy, double size) {
  const double s = size / 2, h = s / 2;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x) {
      const double px = x + 0.5 - cx, py = y + 0.5 - cy;
      uint32_t& p = b.Bits()[y * b.Width() + x];
      const double edge = -std::abs(px) * h / s; // where the lid meets the faces
      if (std::abs(px) / s + std::abs(py + h) / h <= 1.0)
        p = std::abs(px) < size * 0.06 ? Argb(250, 240, 215) : Argb(246, 206, 120);
      else if (std::abs(px) <= s && py > edge && py <= edge + s)
        p = px < 0 ? Argb(214, 150, 62) : Argb(178, 112, 40);
    }
}

} // namespace

void WizardPicture(TPicture& picture) {
  TBitmap& b = picture.Bitmap();
  b.SetSize(137, 281);
  const uint32_t top = Argb(0, 96, 112), bottom = Argb(8, 28, 64);
  for (int32_t y = 0; y < 281; ++y)
    for (int32_t x = 0; x < 137; ++x) {
      double t = y / 280.0;
      // Soft bands of light across the gradient.
      t += 0.04 * std::sin((x + y * 0.6) / 14.0);
      b.Bits()[y * 137 + x] = Mix(top, bottom, std::clamp(t, 0.0, 1.0));
    }
  // Rings of light around the parcel.
  for (int32_t y = 0; y < 281; ++y)
    for (int32_t x = 0; x < 137; ++x) {
      const double d = std::hypot(x - 68.5, y - 150.0);
      for (double r : {34.0, 48.0, 62.0})
        if (std::abs(d - r) < 1.2)
          b.Bits()[y * 137 + x] = Mix(b.Bits()[y * 137 + x], Argb(120, 220, 210), 0.45);
    }
  Parcel(b, 68.5, 150.0, 46.0);
  // A row of small squares at the bottom: the files, one by one.
  for (int32_t i = 0; i < 5; ++i)
    for (int32_t y = 236; y < 246; ++y)
      for (int32_t x = 22 + i * 20; x < 32 + i * 20; ++x)
        b.Bits()[y * 137 + x] = Mix(Argb(120, 220, 210), Argb(255, 255, 255), i / 5.0);
}

void SetupIcon(TPicture& picture) {
  TBitmap& b = picture.Bitmap();
  b.SetSize(32, 32);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const double d = std::hypot(x - 15.5, y - 15.5);
      b.Bits()[y * 32 + x] = d <= 15.5 ? Mix(Argb(0, 150, 150), Argb(0, 70, 90), d / 15.5)
                                       : Argb(192, 192, 192);
    }
  Parcel(b, 16.0, 17.0, 18.0);
  // A downward arrow over the parcel: unpacking.
  for (int32_t y = 2; y < 12; ++y)
    for (int32_t x = 14; x < 18; ++x)
      b.Bits()[y * 32 + x] = Argb(255, 255, 255);
  for (int32_t y = 8; y < 14; ++y)
    for (int32_t x = 16 - (14 - y); x < 16 + (14 - y); ++x)
      if (x >= 0 && x < 32) b.Bits()[y * 32 + x] = Argb(255, 255, 255);
}

std::string SetupIconFile() {
  TPicture picture;
  SetupIcon(picture);
  const TBitmap& b = picture.Bitmap();
  std::string f;
  auto put16 = [&f](uint32_t v) {
    f.push_back(static_cast<char>(v & 0xFF));
    f.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  const uint32_t pixels = 32 * 32 * 4, mask = 32 * 4, header = 40;
  put16(0); // icon directory: reserved, type 1 (icon), one image
  put16(1);
  put16(1);
  f.push_back(32); // the image: 32 x 32, no palette
  f.push_back(32);
  f.push_back(0);
  f.push_back(0);
  put16(1);  // planes
  put16(32); // bits per pixel
  put32(header + pixels + mask);
  put32(6 + 16);
  put32(header); // BITMAPINFOHEADER; the height counts the colour rows and the mask rows
  put32(32);
  put32(64);
  put16(1);
  put16(32);
  put32(0);
  put32(pixels + mask);
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  for (int32_t y = 31; y >= 0; --y) // rows bottom-up, opaque
    for (int32_t x = 0; x < 32; ++x)
      put32(b.RawPixel(x, y) | 0xFF000000u);
  f.append(mask, '\0'); // nothing masked out
  return f;
}
