// JPEG pictures through libjpeg(-turbo).
#include "platform/forms/Graphics.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// Decodes a JPEG held in memory into opaque 32-bit pixels, one scanline at a time. DecodeJpeg owns
// the row buffer and a temporary bitmap, and DecodeInto drives libjpeg with them. A fatal library
// error reaches OnJpegError, which jumps back into DecodeInto, where the decoder is destroyed and
// false returned.
struct TJpegError {
  // Must stay the first member: libjpeg hands back a pointer to it, which OnJpegError casts to the
  // whole struct.
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
};

void OnJpegError(j_common_ptr info) {
  auto* err = reinterpret_cast<TJpegError*>(info->err);
  std::longjmp(err->Jump, 1);
}

void OnJpegMessage(j_common_ptr) {} // warnings stay quiet

// Kept free of objects with destructors: a decoding error jumps out of libjpeg.
bool DecodeInto(const uint8_t* data, unsigned long size, TBitmap& out, uint8_t* row,
                size_t rowCapacity) {
  jpeg_decompress_struct info;
  TJpegError err;
  info.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = OnJpegError;
  err.Mgr.output_message = OnJpegMessage;
  // Set before the first library call that can fail, as the jump needs a valid target.
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Has to be set after the header is read, which picks a default, and before decompression
  // starts.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  const int32_t w = static_cast<int32_t>(info.output_width);
  const int32_t h = static_cast<int32_t>(info.output_height);
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || info.output_components != 3 ||
      static_cast<size_t>(w) * 3 > rowCapacity) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  out.SetSize(w, h);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row};
    // Read before the scanline call, which moves the counter on.
    const int32_t y = static_cast<int32_t>(info.output_scanline);
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint32_t* dst = out.Bits() + y * w;
    for (int32_t x = 0; x < w; ++x)
      dst[x] = 0xFF000000u | (static_cast<uint32_t>(row[3 * x]) << 16) |
               (static_cast<uint32_t>(row[3 * x + 1]) << 8) | row[3 * x + 2];
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

} // namespace

bool DecodeJpeg(const std::vector<uint8_t>& data, TBitmap& out) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  // Room for the widest row DecodeInto accepts: 16384 pixels of 3 bytes, 49152 in all.
  std::vector<uint8_t> row(16384 * 3);
  TBitmap decoded;
  if (!DecodeInto(data.data(), static_cast<unsigned long>(data.size()), decoded, row.data(),
                  row.size()))
    return false;
  // Assigned only after success, so a picture that fails halfway leaves the caller's bitmap as it
  // was.
  out.Assign(decoded);
  out.HasAlpha = false;
  return true;
}
