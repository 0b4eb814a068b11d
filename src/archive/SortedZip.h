// TSortedZip: a sorted list of archive entries whose order is chosen by a sort mode.
#pragma once

#include "archive/ObjectList.h"
#include "archive/ZipHeaderInfo.h"

#include <cstdint>

enum TZipSortMode : uint8_t {
  ByName,
  ByFileName,
  ByDirectoryName,
  ByDate,
  ByCompressedSize,
  ByUnCompressedSize,
  ByRate,
  ByNone
};

class TSortedZip : public TSortedObjectList {
public:
  // The entry lists hold as many entries as Zip64's records can count and an int32_t
  // index can reach (memory permitting), past the classic list's 65,520.
  static constexpr int32_t kEntryLimit = 0x7FFFFFF0;
  explicit TSortedZip(TDuplicates Duplicates) : TSortedObjectList(Duplicates) {
    CapacityLimit = kEntryLimit;
  }
  const char* ClassName() const noexcept override { return "TSortedZip"; }

  int32_t Compare(TObject* Key1, TObject* Key2) const override;
  TZipHeaderInfo* Entry(int32_t Index) const { return static_cast<TZipHeaderInfo*>(Get(Index)); }

  TZipSortMode SortMode = ByNone;

protected:
  bool CompareIsTotalOrder() const override;
};

// Compressed size × 100 / uncompressed size, rounded half to even, at most 100; 0 when
// the uncompressed size is 0 or below (sizes a classic field holds read as signed 32-bit,
// as the classic reader read them; Zip64 sizes by value).
int32_t CompressionRate(const TZipHeaderInfo& Entry);
