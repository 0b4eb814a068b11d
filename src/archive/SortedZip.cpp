#include "archive/SortedZip.h"

#include "platform/sys/SysUtils.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

char Fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Case-insensitive (ASCII letters only) comparison of a1+a2 with b1+b2, without
// building the joined texts.
int32_t CompareJoined(const std::string& a1, const std::string& a2, const std::string& b1,
                      const std::string& b2) {
  const size_t la = a1.size() + a2.size();
  const size_t lb = b1.size() + b2.size();
  const size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    const char ca = i < a1.size() ? a1[i] : a2[i - a1.size()];
    const char cb = i < b1.size() ? b1[i] : b2[i - b1.size()];
    const int d = static_cast<uint8_t>(Fold(ca)) - static_cast<uint8_t>(Fold(cb));
    if (d != 0) return d;
  }
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

const std::string kEmpty;

TDateTime DateOf(const TZipHeaderInfo& e) {
  TDateTime t = 0;
  if (!TryFileDateToDateTime(static_cast<int32_t>(e.FileDateTime), t)) return 0;
  return t;
}

// B - A read as signed 32-bit, with wrap-around instead of overflow.
int32_t WrappedDifference(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(b - a);
}

bool Fits32(uint64_t v) {
  return v <= 0xFFFFFFFFu;
}

// 1 when B counts as larger than A, else -1: sizes a classic field holds compare as the
// classic reader compared them (wrapping, as signed 32-bit), Zip64 sizes by value.
int32_t SizeOrder(uint64_t a, uint64_t b) {
  if (Fits32(a) && Fits32(b))
    return WrappedDifference(static_cast<uint32_t>(a), static_cast<uint32_t>(b)) > 0 ? 1 : -1;
  return b > a ? 1 : -1;
}

} // namespace

int32_t CompressionRate(const TZipHeaderInfo& Entry) {
  if (!Fits32(Entry.UncompressedSize) || !Fits32(Entry.CompressedSize)) {
    if (Entry.UncompressedSize == 0) return 0;
    const double rate = static_cast<double>(Entry.CompressedSize) * 100.0 /
                        static_cast<double>(Entry.UncompressedSize);
    const double rounded = std::nearbyint(rate);
    return rounded > 100 ? 100 : static_cast<int32_t>(rounded);
  }
  const auto usize = static_cast<int32_t>(Entry.UncompressedSize);
  if (usize <= 0) return 0;
  const double rate = static_cast<int32_t>(Entry.CompressedSize) * 100.0 / usize;
  const double rounded = std::nearbyint(rate); // halves to even in the default mode
  if (rounded > 100) return 100;
  // A negative stored size (read as signed) can give a rate beyond any integer.
  if (rounded < static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

int32_t TSortedZip::Compare(TObject* Key1, TObject* Key2) const {
  const auto& a = *static_cast<const TZipHeaderInfo*>(Key1);
  const auto& b = *static_cast<const TZipHeaderInfo*>(Key2);
  switch (SortMode) {
  case ByName:
    return CompareJoined(a.Directory(), a.FileName(), b.Directory(), b.FileName());
  case ByFileName:
    return CompareJoined(kEmpty, a.FileName(), kEmpty, b.FileName());
  case ByDirectoryName:
    return CompareJoined(a.Directory(), kEmpty, b.Directory(), kEmpty);
  case ByDate:
    return DateOf(b) > DateOf(a) ? 1 : -1;
  case ByCompressedSize:
    return SizeOrder(a.CompressedSize, b.CompressedSize);
  case ByUnCompressedSize:
    return SizeOrder(a.UncompressedSize, b.UncompressedSize);
  case ByRate: {
    const int64_t d = static_cast<int64_t>(CompressionRate(b)) - CompressionRate(a);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
  }
  case ByNone:
  default:
    if (a.DiskNumberStart != b.DiskNumberStart) return a.DiskNumberStart - b.DiskNumberStart;
    {
      // Offsets are unsigned: one of 0xFFFFFFFF lies at the end, not before the start.
      const uint64_t oa = a.LocalHeaderOffset;
      const uint64_t ob = b.LocalHeaderOffset;
      return oa > ob ? 1 : (oa < ob ? -1 : 0);
    }
  }
}

bool TSortedZip::CompareIsTotalOrder() const {
  // The size modes wrap around, so their order need not be transitive.
  return SortMode != ByCompressedSize && SortMode != ByUnCompressedSize;
}
