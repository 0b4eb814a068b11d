// TZipWriter: writes the records of a zip archive (local headers with their data, the
// central directory, the end record) with the record signatures it is given, for
// archives that are carried behind other bytes, such as a setup's program image.
#pragma once

#include "platform/sys/Classes.h"
#include "platform/sys/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

TESSALY_EXCEPTION_CLASS(EZipWriteError, Exception);

struct TZipRecordSignatures {
  uint32_t Central;
  uint32_t Local;
  uint32_t End;
};

// One entry as it was written.
struct TZipWrittenEntry {
  std::string Name;            // as stored: code page 437
  uint16_t Method = 0;         // 0 stored, 8 deflated
  uint16_t Flags = 0;          // bit 0 encrypted
  uint32_t DosDateTime = 0;    // time in the low half, date in the high half
  uint32_t Crc32 = 0;          // of the uncompressed data
  uint32_t CompressedSize = 0; // encryption header included
  uint32_t UncompressedSize = 0;
  uint32_t ExternalAttributes = 0;
  uint32_t LocalHeaderOffset = 0; // counted from the start of the carrying file
};

// Deflates inSize bytes into out (outCapacity bytes); returns the compressed size, or
// 0 when the result would not fit, which makes the entry stored.
using TZipDeflater =
    std::function<size_t(const uint8_t* in, size_t inSize, uint8_t* out, size_t outCapacity)>;
// Fills n bytes from a random source (the encryption headers' leading bytes).
using TZipRandomFill = std::function<void(uint8_t* out, size_t n)>;

// One entry's data made ready for the archive: CRC, Deflate when that makes it smaller,
// encryption. Packing needs no writer, so entries can be packed side by side.
struct TZipPackedEntry {
  uint16_t Method = 0;
  uint16_t Flags = 0;
  uint32_t Crc32 = 0;
  uint32_t UncompressedSize = 0;
  const uint8_t* Data = nullptr; // into Buffer, or the caller's data when stored as it is
  size_t Size = 0;
  std::vector<uint8_t> Buffer; // kept between uses, so its pages are touched only once

  // Packs Size bytes at Source; Source must stay valid until the entry is written.
  // Deflater may be empty (stored); a non-empty Password needs RandomFill.
  void Pack(const uint8_t* Source, size_t SourceSize, const TZipDeflater& Deflater,
            bool MaximumCompression, const std::string& Password, const TZipRandomFill& RandomFill);
};

class TZipWriter {
public:
  // BaseOffset: bytes that precede the archive in the file Out writes to; every stored
  // offset counts from the start of that file.
  TZipWriter(TStream& Out, const TZipRecordSignatures& Signatures, int64_t BaseOffset);

  TZipDeflater Deflater;           // none: every entry is stored
  bool MaximumCompression = false; // marks deflated entries as packed with the slowest level
  std::string Password;            // non-empty: traditional encryption of every entry
  TZipRandomFill RandomFill;

  // Writes one entry; its data is deflated when that makes it smaller, else stored.
  // EZipWriteError when the archive would outgrow what its records can hold.
  const TZipWrittenEntry& Add(const std::string& Name, const uint8_t* Data, size_t Size,
                              uint32_t DosDateTime, uint32_t ExternalAttributes);
  // Writes an entry packed before (with this writer's settings or others).
  const TZipWrittenEntry& Write(const std::string& Name, const TZipPackedEntry& Packed,
                                uint32_t DosDateTime, uint32_t ExternalAttributes);
  // Writes the central directory and the end record.
  void Finish();

  const std::vector<TZipWrittenEntry>& Entries() const { return FEntries; }
  // Bytes in the file so far, the preceding ones included.
  int64_t Position() const { return FPosition; }

  // The largest entry count and file offset the records (and the setup's reader, which
  // compares sizes and offsets as signed 32-bit numbers) can hold.
  static constexpr size_t MaxEntries = 65520;
  static constexpr int64_t MaxOffset = 0x7FFFFFFF;

private:
  void Put(const void* Data, size_t Size);

  TStream& FOut;
  TZipRecordSignatures FSignatures;
  int64_t FPosition;
  std::vector<TZipWrittenEntry> FEntries;
  TZipPackedEntry FPacked;      // reused by Add
  std::vector<uint8_t> FHeader; // reused for each record
  bool FFinished = false;
};
