// JPEG and icon pictures through GDI+, the platform's own decoders.
#include "platform/forms/Graphics.h"

#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objidl.h>
// gdiplus.h needs IStream from objidl.h first.
#include <gdiplus.h>

namespace {

// Runs the startup once, on the first call, and remembers the result, so a failed start makes
// every later decode fail too. GDI+ is never shut down here: the token is dropped when the lambda
// returns.
bool StartGdiPlus() {
  static bool started = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  return started;
}

// Copies the data into a stream, lets GDI+ find the format, and copies the pixels to out. On
// failure it returns false and out keeps its picture, since Assign runs only after a full decode.
bool Decode(const std::vector<uint8_t>& data, TBitmap& out, bool alpha) {
  if (data.empty() || !StartGdiPlus()) return false;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, data.size());
  if (!mem) return false;
  std::memcpy(GlobalLock(mem), data.data(), data.size());
  GlobalUnlock(mem);
  IStream* stream = nullptr;
  // TRUE hands mem to the stream, which frees it on its last Release; only when this call fails
  // must it be freed here.
  if (CreateStreamOnHGlobal(mem, TRUE, &stream) != S_OK) {
    GlobalFree(mem);
    return false;
  }
  Gdiplus::GpBitmap* bitmap = nullptr;
  bool ok = false;
  if (Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap) == Gdiplus::Ok && bitmap) {
    UINT w = 0, h = 0;
    Gdiplus::DllExports::GdipGetImageWidth(bitmap, &w);
    Gdiplus::DllExports::GdipGetImageHeight(bitmap, &h);
    // The limit bounds the pixel copy: 16384 x 16384 at 4 bytes each is already 1 GiB.
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384) {
      Gdiplus::GpRect rect(0, 0, static_cast<INT>(w), static_cast<INT>(h));
      Gdiplus::BitmapData locked{};
      // Asking for 32bppARGB makes GDI+ convert whatever the picture holds to 4 bytes a pixel.
      if (Gdiplus::DllExports::GdipBitmapLockBits(bitmap, &rect, Gdiplus::ImageLockModeRead,
                                                  PixelFormat32bppARGB, &locked) == Gdiplus::Ok) {
        TBitmap decoded;
        decoded.SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
        if (!decoded.Empty()) {
          // Goes row by row because GDI+ sets the distance between its rows (Stride), while the
          // target's rows follow each other every w pixels.
          for (UINT y = 0; y < h; ++y)
            std::memcpy(decoded.Bits() + y * w,
                        static_cast<const uint8_t*>(locked.Scan0) + y * locked.Stride, w * 4);
          decoded.HasAlpha = alpha;
          out.Assign(decoded);
          ok = true;
        }
        Gdiplus::DllExports::GdipBitmapUnlockBits(bitmap, &locked);
      }
    }
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
  }
  // Released after the image is disposed, because GDI+ may read from the stream for as long as the
  // image lives.
  stream->Release();
  return ok;
}

} // namespace

bool DecodeJpeg(const std::vector<uint8_t>& data, TBitmap& out) {
  // A JPEG starts with the marker FF D8; without this check GDI+ would also accept other formats,
  // such as PNG.
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  return Decode(data, out, false);
}

bool DecodeIcon(const std::vector<uint8_t>& data, TBitmap& out) {
  // The icon header is two little-endian words, 0 and then type 1; a cursor has type 2 and is
  // refused.
  if (data.size() < 6 || data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] != 0) return false;
  return Decode(data, out, true);
}
