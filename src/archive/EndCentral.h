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
  // the fields left as they are.
  bool FindEndRecord(TStream& Stream);
  bool HasComment() const { return CommentLength > 0; }
  void SetComment(const std::string& Text);

  uint32_t Signature;
  uint16_t DiskNumber;
  uint16_t CentralDiskNumber;
  uint16_t EntriesOnDisk;
  uint16_t TotalEntries;
  uint32_t CentralSize;
  uint32_t CentralOffset;
  uint16_t CommentLength;
  std::optional<std::string> ZipComment; // absent until loaded
  uint32_t CommentOffset;
  bool CommentsChanged;
};
