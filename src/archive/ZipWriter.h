// TZipWriter: writes the records of a zip archive (local headers with their data, the
// central directory, the end record) with the record signatures it is given, for
// archives that are carried behind other bytes, such as a setup's program image.
// An archive within the classic limits (ClassicMaxEntries, ClassicMaxOffset) is written
// in the classic layout only; a size, offset or count beyond them goes into the standard
// Zip64 records (the extended information extra field, the Zip64 end record and its
// locator, which keep their standard signatures), the classic field holding its marker.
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
  uint64_t CompressedSize = 0; // encryption header included
  uint64_t UncompressedSize = 0;
  uint32_t ExternalAttributes = 0;
  uint64_t LocalHeaderOffset = 0; // counted from the start of the carrying file
  bool Zip64Local = false;        // the local header carries the sizes in a Zip64 field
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
  uint64_t UncompressedSize = 0;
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
  // An entry written in pieces, for data that never lies in memory whole: BeginEntry
  // writes the local header, PutData the data as it comes, EndEntry goes back to the
  // header for the method, CRC and sizes (Out must be able to seek back). MaxDataSize is
  // the most the data can come to (it decides whether the header has room for the Zip64
  // sizes). RewindData goes back to the data's first byte, to write it again another
  // way; the new data must cover what was written before, as later bytes are not cut off.
  void BeginEntry(const std::string& Name, uint64_t UncompressedSize, uint64_t MaxDataSize,
                  uint32_t DosDateTime, uint32_t ExternalAttributes);
  void PutData(const uint8_t* Data, size_t Size);
  void RewindData();
  uint64_t DataWritten() const { return static_cast<uint64_t>(FPosition - FDataStart); }
  const TZipWrittenEntry& EndEntry(uint16_t Method, uint16_t Flags, uint32_t Crc32);
  // Writes the central directory and the end records.
  void Finish();

  const std::vector<TZipWrittenEntry>& Entries() const { return FEntries; }
  // Bytes in the file so far, the preceding ones included.
  int64_t Position() const { return FPosition; }

  // The classic records hold entry counts and sizes and offsets up to these (the limits
  // setups built before Zip64 read); past them the Zip64 records take over.
  static constexpr size_t ClassicMaxEntries = 65520;
  static constexpr int64_t ClassicMaxOffset = 0x7FFFFFFF;
  // The most entries the reader's entry list can index, and the largest size or offset
  // it takes from a Zip64 record (2^62).
  static constexpr size_t MaxEntries = 0x7FFFFFF0;
  static constexpr int64_t MaxOffset = int64_t{1} << 62;

private:
  void Put(const void* Data, size_t Size);
  void CheckRoom(const std::string& Name, uint64_t DataSize) const;
  void PutLocalHeader(const TZipWrittenEntry& e);
  int64_t OutPosition(int64_t Position) const { return Position - FPositionBase + FOutBase; }

  TStream& FOut;
  TZipRecordSignatures FSignatures;
  int64_t FPosition;
  std::vector<TZipWrittenEntry> FEntries;
  TZipPackedEntry FPacked;      // reused by Add
  std::vector<uint8_t> FHeader; // reused for each record
  bool FFinished = false;
  int64_t FPositionBase; // Position() and Out's position where the writer began
  int64_t FOutBase = 0;
  TZipWrittenEntry FOpen; // the entry between BeginEntry and EndEntry
  bool FEntryOpen = false;
  int64_t FDataStart = 0;
};
