// Icon pictures (.ico): the largest, deepest image of the file, from its DIB form
// (1, 4, 8, 24 or 32 bits with the AND mask). PNG-compressed images are not read.
#include "platform/forms/Graphics.h"

#include <cstring>

namespace {

// Turns the bytes of an icon file into a bitmap of 32-bit pixels with alpha. DecodeIcon checks the
// file header, scores the directory entries and hands the best one to DecodeDib, which checks the
// picture's header and sizes, unpacks the pixels and then settles transparency. The little-endian
// readers U16 and U32 test no bounds, so callers must make sure the bytes exist first. The
// caller's bitmap is assigned only after everything has succeeded.
uint32_t U16(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at] | (d[at + 1] << 8));
}
uint32_t U32(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
         (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

bool DecodeDib(const std::vector<uint8_t>& d, size_t at, size_t size, TBitmap& out) {
  if (size < 40 || at + size > d.size()) return false;
  const uint32_t headerSize = U32(d, at);
  const int32_t w = static_cast<int32_t>(U32(d, at + 4));
  const int32_t h2 = static_cast<int32_t>(U32(d, at + 8));
  const uint32_t bpp = U16(d, at + 14), compression = U32(d, at + 16);
  uint32_t colours = U32(d, at + 32);
  if (headerSize < 40 || compression != 0 || w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048)
    return false;
  const int32_t h = h2 / 2; // the height counts the image and its mask
  if (h <= 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // A count of 0 or one too large for the depth means a full palette, such as 16 entries at 4
  // bits.
  if (bpp <= 8 && (colours == 0 || colours > (1u << bpp))) colours = 1u << bpp;
  if (bpp > 8) colours = 0;
  const size_t palette = at + headerSize;
  const size_t pixels = palette + colours * 4;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives 16
  // bytes.
  const size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  const size_t end = at + size;
  if (pixels + stride * h > end) return false;
  // Missing mask data is no error; the picture is then treated as having no transparent pixels.
  const bool hasMask = pixels + stride * h + maskStride * h <= end;
  TBitmap img;
  img.SetSize(w, h);
  bool anyAlpha = false;
  for (int32_t y = 0; y < h; ++y) {
    // Rows are stored bottom up, so the first output row comes from the last stored one.
    const uint8_t* row = d.data() + pixels + stride * static_cast<size_t>(h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p = 0;
      if (bpp == 32) {
        p = row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) |
            (static_cast<uint32_t>(row[4 * x + 3]) << 24);
        anyAlpha = anyAlpha || (p >> 24) != 0;
      } else if (bpp == 24) {
        p = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16) | 0xFF000000u;
      } else {
        const size_t bit = static_cast<size_t>(x) * bpp;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 starts at bit 4, shifts by
        // 8 - 4 - 4 = 0 and takes the low half of the byte.
        const uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        if (index >= colours) return false;
        const size_t c = palette + index * 4;
        p = d[c] | (d[c + 1] << 8) | (d[c + 2] << 16) | 0xFF000000u;
      }
      img.Bits()[y * w + x] = p;
    }
  }
  // Without alpha values of its own, the AND mask says which pixels are transparent.
  if (!(bpp == 32 && anyAlpha)) {
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* mask =
          hasMask ? d.data() + pixels + stride * h + maskStride * static_cast<size_t>(h - 1 - y)
                  : nullptr;
      for (int32_t x = 0; x < w; ++x) {
        const bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
        uint32_t& p = img.Bits()[y * w + x];
        p = (p & 0xFFFFFF) | (transparent ? 0 : 0xFF000000u);
      }
    }
  }
  img.HasAlpha = true;
  out.Assign(img);
  return true;
}

} // namespace

bool DecodeIcon(const std::vector<uint8_t>& data, TBitmap& out) {
  if (data.size() < 6 || U16(data, 0) != 0 || U16(data, 2) != 1) return false;
  const uint32_t count = U16(data, 4);
  if (count == 0 || 6 + 16 * static_cast<size_t>(count) > data.size()) return false;
  // Prefer the largest image, then the deepest.
  int64_t best = -1;
  size_t bestAt = 0, bestSize = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * static_cast<size_t>(i);
    // The width is a single byte, in which 0 stands for 256.
    const uint32_t w = data[e] ? data[e] : 256, bpp = U16(data, e + 6);
    const uint32_t size = U32(data, e + 8), offset = U32(data, e + 12);
    // Subtracting the offset from the file size, instead of adding the two 32-bit values, avoids a
    // sum that wraps around.
    if (offset >= data.size() || size > data.size() - offset || size < 8) continue;
    if (std::memcmp(data.data() + offset, "\x89PNG", 4) == 0) continue;
    // Width outweighs depths up to 32: 48 pixels at 4 bits score 3076, 32 pixels at 32 bits score
    // 2080.
    const int64_t score = static_cast<int64_t>(w) * 64 + bpp;
    if (score > best) {
      best = score;
      bestAt = offset;
      bestSize = size;
    }
  }
  if (best < 0) return false;
  return DecodeDib(data, bestAt, bestSize, out);
}
