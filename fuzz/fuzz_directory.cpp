// Directory loading over arbitrary bytes: end-record search, central directory, the
// local-header scan, merging and every sort mode, with both signature sets. The first
// input byte picks the signatures, the missing-end-record mode and the sort mode.
#include "archive/UnZip.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  if (pick & 1)
    SetZipSignatures(1001, 0x59DB, 0x5DC0);
  else
    SetZipSignatures(0, 0, 0);
  TUnZip unzip;
  unzip.IncompleteZipMode = (pick & 2) ? izAssumeBad : izAssumeMulti;
  unzip.SortMode = static_cast<TZipSortMode>((pick >> 2) % 8);
  unzip.DoProcessMessages = false;
  TMemoryStream stream(std::vector<uint8_t>(data + 1, data + size));
  try {
    unzip.LoadDirectory(stream);
    uint64_t sum = 0;
    for (int32_t i = 0; i < unzip.Count(); ++i) {
      const TZipHeaderInfo& e = unzip.Entry(i);
      sum += e.FileName().size() + e.Directory().size() + e.UncompressedSize;
    }
    unzip.Sort(static_cast<TZipSortMode>((pick >> 5) % 8));
    if (sum == 0x123456789ull) return 1; // keeps the walk from being optimised away
  } catch (const Exception&) {
  }
  return 0;
}
