// TZipHeaderInfo: one archive entry as the directory holds it, and the readers that
// fill it from a central or a local header.
#pragma once

#include "platform/sys/Classes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Clamps out-of-range fields of a DOS date-time (time low, date high); a valid value
// comes back bit for bit.
uint32_t NormaliseDosDateTime(uint32_t dosDateTime);

// Hands back the stream of the next disk of a multi-disk set.
using TNextDiskFunc = std::function<TStream*()>;

class TZipHeaderInfo : public TPersistent {
public:
  TZipHeaderInfo() { Clear(); }
  TZipHeaderInfo(const TZipHeaderInfo&) = delete;
  TZipHeaderInfo& operator=(const TZipHeaderInfo&) = delete;
  const char* ClassName() const noexcept override { return "TZipHeaderInfo"; }
  void Assign(const TPersistent& Source) override;

  void Clear();
  // Both leave the stream where it was and return false on a wrong signature or a
  // short read; a Zip64 extra field too short for the fields it stands in for, or with a
  // value beyond any real archive, raises EBadZipFile. The central reader leaves the stream at the next central header; the
  // local reader leaves it in front of the extra field.
  bool ReadCentralHeader(TStream& Stream, const TNextDiskFunc& NextDisk = nullptr);
  bool ReadLocalHeader(TStream& Stream);

  const std::string& FileName() const { return FFileName; }
  const std::string& Directory() const { return FDirectory; }
  void SetFileName(const std::string& Text);
  void SetDirectory(const std::string& Text);
  void SetFileComment(const std::optional<std::string>& Text);

  bool HasComment() const { return FileCommentLength != 0; }
  bool IsEncrypted() const { return (Flags & 1) != 0; }
  bool HasDataDescriptor() const { return (Flags & 8) != 0; }

  uint16_t VersionMadeBy;
  uint16_t VersionNeeded;
  uint16_t Flags;
  uint16_t CompressionMethod;
  uint32_t FileDateTime; // DOS time low, date high
  uint32_t CRC32;
  // Sizes and offsets as the Zip64 extra field gives them where the classic field holds
  // its marker, else as the classic field stores them.
  uint64_t CompressedSize;
  uint64_t UncompressedSize;
  uint16_t FileNameLength;
  uint16_t CentralExtraLength;
  uint16_t LocalExtraLength;
  uint16_t FileCommentLength;
  uint16_t DiskNumberStart;
  uint16_t InternalAttributes;
  uint32_t ExternalAttributes;
  uint64_t LocalHeaderOffset;
  uint64_t CentralHeaderOffset;
  std::optional<std::string> FileComment; // absent until loaded
  bool Selected;

private:
  // "/" to "\", OEM to ANSI, split into directory and file name.
  void TakeStoredName(std::string& name);

  std::string FFileName;
  std::string FDirectory;
};
