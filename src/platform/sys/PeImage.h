// The layout of a PE image (32- and 64-bit) as its file holds it: the headers, the section
// table, the data directories, the resource tree, and where data appended to the image
// ends when an Authenticode certificate table follows it. The version functions read
// through it, the builder rewrites resources with it, the setup finds its payload's end.
// Every offset and length is checked against the data, so hostile files are rejected,
// never followed.
#pragma once

#include "platform/sys/Classes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sys::pe {

// Little-endian fields of an image, read from bytes of any alignment.
inline uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Random access to the bytes of a file or a memory image.
class TByteSource {
public:
  virtual ~TByteSource() = default;
  virtual uint64_t Size() = 0;
  // Reads exactly count bytes at offset; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t count) = 0;
};

class TMemorySource : public TByteSource {
public:
  TMemorySource(const uint8_t* data, uint64_t size) : FData(data), FSize(size) {}
  uint64_t Size() override { return FSize; }
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count) override;

private:
  const uint8_t* FData;
  uint64_t FSize;
};

// The bytes of an open stream; reads move its position.
class TStreamSource : public TByteSource {
public:
  explicit TStreamSource(TStream& stream) : FStream(stream), FSize(stream.Size()) {}
  uint64_t Size() override { return static_cast<uint64_t>(FSize); }
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count) override;

private:
  TStream& FStream;
  int64_t FSize;
};

// Data directory indexes.
enum : uint32_t {
  kDirResource = 2,
  kDirSecurity = 4, // its "address" is a file offset, not an RVA
  kDirBaseReloc = 5,
  kDirDebug = 6,
  kDirCount = 16,
};

// Resource types.
enum : uint32_t { kTypeIcon = 3, kTypeGroupIcon = 14, kTypeVersion = 16, kTypeManifest = 24 };

// Section characteristics.
enum : uint32_t {
  kSectionInitializedData = 0x00000040,
  kSectionDiscardable = 0x02000000,
};

struct TSection {
  char Name[9] = {}; // NUL-terminated copy of the 8-byte name
  uint32_t VirtualSize = 0, VirtualAddress = 0, RawSize = 0, RawOffset = 0;
  uint32_t Characteristics = 0;
  uint32_t HeaderAt = 0; // file offset of the section's header
};

struct TDirectory {
  uint32_t Address = 0, Size = 0;
};

struct TLayout {
  uint32_t PeOffset = 0; // the "PE\0\0" signature
  bool Plus = false;     // PE32+ (64-bit)
  uint32_t OptionalAt = 0, OptionalSize = 0;
  uint32_t FileAlignment = 0, SectionAlignment = 0, SizeOfHeaders = 0, SizeOfImage = 0;
  uint32_t DirectoryCount = 0; // NumberOfRvaAndSizes, at most kDirCount counted
  TDirectory Directories[kDirCount];
  std::vector<TSection> Sections;

  // File offsets of the header fields a writer changes.
  uint32_t SymbolTablePointerAt() const { return PeOffset + 12; }
  uint32_t SizeOfInitializedDataAt() const { return OptionalAt + 8; }
  uint32_t SizeOfImageAt() const { return OptionalAt + 56; }
  uint32_t CheckSumAt() const { return OptionalAt + 64; }
  uint32_t DirectoryAt(uint32_t index) const { return OptionalAt + (Plus ? 112 : 96) + 8 * index; }

  // The section whose address range holds rva; nullptr when none does.
  const TSection* SectionOf(uint32_t rva) const;
};

// Reads the headers and the section table; false when the file is no PE image.
bool ReadLayout(TByteSource& source, TLayout& layout);

// Reads count bytes at an RVA; they must lie in one section's raw data.
bool ReadRva(TByteSource& source, const TLayout& layout, uint32_t rva, void* buffer,
             uint32_t count);

// Where data appended behind the image ends: the start of the certificate table when the
// image's Security directory names one that lies wholly in the file from notBefore on,
// else the file's size. A signed setup's payload ends there, not at the file's end.
uint64_t AppendedDataEnd(TByteSource& source, uint64_t notBefore);

// A resource's type or name: an ID, or a string (UTF-16) when Text is set.
struct TResourceId {
  uint32_t Id = 0;
  bool Text = false;
  std::u16string Name;

  static TResourceId Number(uint32_t id) { return {id, false, {}}; }
  bool Is(uint32_t id) const { return !Text && Id == id; }
  bool operator==(const TResourceId& o) const {
    return Text == o.Text && (Text ? Name == o.Name : Id == o.Id);
  }
  // The order of a resource directory: names first (by their characters), then IDs.
  bool operator<(const TResourceId& o) const {
    if (Text != o.Text) return Text;
    return Text ? Name < o.Name : Id < o.Id;
  }
};

struct TResource {
  TResourceId Type, Name;
  uint32_t Language = 0;
  uint32_t CodePage = 0;
  std::vector<uint8_t> Data;
};

// Every resource of the image, in the directory's order. False when the image has no
// resource tree or the tree does not lie in the file as its entries say.
bool ReadResources(TByteSource& source, std::vector<TResource>& resources);

} // namespace sys::pe
