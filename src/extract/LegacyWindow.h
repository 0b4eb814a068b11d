// The circular output window shared by Reduce (16384 bytes) and Implode (32768 bytes):
// bytes and back-references go in, every full window goes to the output buffer.
#pragma once

#include "extract/DecoderIO.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

template <uint32_t Size> class TLegacyWindow {
  static_assert((Size & (Size - 1)) == 0 && Size <= WINDOW_BUFFER_SIZE);

public:
  explicit TLegacyWindow(TDecoderIO& io) : FIO(&io), FWindow(io.Slide) {}

  // A decoding loop works on a copy of the window held in registers and copies it back.
  TLegacyWindow(const TLegacyWindow&) = default;
  TLegacyWindow& operator=(const TLegacyWindow&) = default;

  __attribute__((always_inline)) void Put(uint8_t b) {
    FWindow[FPos++] = b;
    if (FPos == Size) Wrap();
  }

  // Copies n bytes from distance (1..Size) back. Until the window first fills, places not
  // yet written in this entry read as zero: the buffer still holds another entry's bytes.
  __attribute__((always_inline)) void Copy(uint32_t distance, uint32_t n) {
    uint32_t src = (FPos - distance) & (Size - 1);
    // Most copies are short, written, and far from the window's end: move them in 8-byte
    // steps. The last step may write up to 7 bytes past the copy; those places lie ahead
    // of the write position, are rewritten before anything reads them, and are further
    // back than any distance could reach.
    if (src < FPos && distance >= 8 && FPos + n + 8 <= Size) {
      uint8_t* d = FWindow + FPos;
      const uint8_t* s = FWindow + src;
      for (uint32_t i = 0; i < n; i += 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        std::memcpy(d + i, &v, 8);
      }
      FPos += n;
      return;
    }
    while (n > 0) {
      const uint32_t run = std::min(n, Size - std::max(src, FPos));
      if (FFirstPass && src >= FPos) {
        std::memset(FWindow + FPos, 0, run);
      } else if (src > FPos || FPos - src >= run) {
        std::memmove(FWindow + FPos, FWindow + src, run);
      } else {
        // Overlapping from behind: ascending byte order repeats the pattern.
        uint8_t* d = FWindow + FPos;
        const uint8_t* s = FWindow + src;
        for (uint32_t i = 0; i < run; ++i)
          d[i] = s[i];
      }
      FPos += run;
      src = (src + run) & (Size - 1);
      n -= run;
      if (FPos == Size) Wrap();
    }
  }

  // Hands the bytes since the last full window to the output and writes it out.
  void Finish() {
    FIO->FlushWindow(FPos);
    FIO->FlushOutput();
  }

private:
  __attribute__((always_inline)) void Wrap() {
    FIO->FlushWindow(Size);
    FPos = 0;
    FFirstPass = false;
  }

  TDecoderIO* FIO;
  uint8_t* FWindow;
  uint32_t FPos = 0;
  bool FFirstPass = true;
};
