// TEndCentral: the end record of an archive, and the backward search that finds it.
#pragma once

#include "platform/sys/Classes.h"

#include <cstdint>
#include <optional>
#include <string>

class TEndCentral : public TPersistent {
public:
  TEndCentral() { Clear(); }
  TEndCentral(const TEndCentral&) = delete;
  TEndCentral& operator=(const TEndCentral&) = delete;
  const char* ClassName() const noexcept override { return "TEndCentral"; }
  void Assign(const TPersistent& Source) override;

  void Clear();
  // Searches the last 65,557 bytes backwards; an empty stream counts as found with
  // the fields left as they are. A Zip64 locator right in front of the end record brings
  // in the Zip64 end record's counts, sizes and offsets: where the locator says, or right
  // in front of the locator when the archive stands behind other bytes. EBadZipFile when
  // the end record needs the Zip64 values (a field holds its marker) and they are not
  // there or out of range.
  bool FindEndRecord(TStream& Stream);
  // True when the values came from a Zip64 end record.
  bool IsZip64 = false;
  bool HasComment() const { return CommentLength > 0; }
  void SetComment(const std::string& Text);

  uint32_t Signature;
  uint16_t DiskNumber;
  uint16_t CentralDiskNumber;
  uint64_t EntriesOnDisk;
  uint64_t TotalEntries;
  uint64_t CentralSize;
  uint64_t CentralOffset;
  uint16_t CommentLength;
  std::optional<std::string> ZipComment; // absent until loaded
  uint64_t CommentOffset;
  bool CommentsChanged;

private:
  // Takes the Zip64 end record named by a locator at LocatorAt; false when none is there.
  bool TakeZip64End(TStream& Stream, int64_t LocatorAt);
};
