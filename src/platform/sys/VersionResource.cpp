/*
 * Walks the resource tree of a PE image through its type, name and language levels to the raw
 * version bytes, lays them into a caller's block and looks up values there by path. The caller
 * sizes the block with BlockSizeFor, FillBlock puts the resource in front and clears the rest, and
 * QueryBlock descends from the root node. The block's first 16-bit word, the root's length, ties
 * the last two together: QueryBlock bounds its parsing by it and finds the room for text copies
 * behind it.
 */
#include "platform/sys/VersionResource.h"

#include "platform/sys/LastError.h"
#include "platform/sys/WideString.h"

#include <algorithm>
#include <cstring>

namespace sys::version {

namespace {

using pe::U16;
using pe::U32;

constexpr uint32_t kVersionType = 16; // RT_VERSION
constexpr uint32_t kVersionName = 1;  // VS_VERSION_INFO
// A version block's lengths are 16-bit, so no real version resource is larger.
constexpr uint32_t kMaxResource = 0xFFFF;
constexpr uint32_t kMaxEntries = 4096;

// The resource section's layout: where an RVA lies in the file.
class TImage {
public:
  explicit TImage(TByteSource& source) : FSource(source) {}

  bool Load(uint32_t& resourceRva, uint32_t& resourceSize) {
    if (!pe::ReadLayout(FSource, FLayout) || FLayout.DirectoryCount <= pe::kDirResource)
      return false;
    resourceRva = FLayout.Directories[pe::kDirResource].Address;
    resourceSize = FLayout.Directories[pe::kDirResource].Size;
    return resourceRva != 0;
  }

  // Reads count bytes at an RVA; they must lie in one section's raw data.
  bool ReadRva(uint32_t rva, void* buffer, uint32_t count) {
    return pe::ReadRva(FSource, FLayout, rva, buffer, count);
  }

private:
  TByteSource& FSource;
  pe::TLayout FLayout;
};

struct TEntry {
  uint32_t Name;   // ID, or 0x80000000 | string offset
  uint32_t Target; // 0x80000000 | subdirectory offset, or data entry offset
};

bool ReadDirectory(TImage& image, uint32_t base, uint32_t offset, std::vector<TEntry>& entries) {
  uint8_t dir[16];
  if (!image.ReadRva(base + offset, dir, sizeof dir)) return false;
  // Named entries and ID entries are counted apart but lie in one table; the sum of two 16-bit
  // counts cannot overflow.
  const uint32_t count = uint32_t{U16(dir + 12)} + U16(dir + 14);
  if (count > kMaxEntries) return false;
  entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t e[8];
    if (!image.ReadRva(base + offset + 16 + i * 8, e, sizeof e)) return false;
    entries[i] = {U32(e), U32(e + 4)};
  }
  return true;
}

// The result points into entries and is invalid after the next ReadDirectory into the same vector.
// Entries named by string have the top bit set, so they never match the small IDs sought here.
const TEntry* FindId(const std::vector<TEntry>& entries, uint32_t id) {
  for (const TEntry& e : entries)
    if (e.Name == id) return &e;
  return nullptr;
}

} // namespace

uint32_t ReadVersionResource(TByteSource& source, std::vector<uint8_t>& resource) {
  resource.clear();
  TImage image(source);
  uint32_t base = 0, size = 0;
  if (!image.Load(base, size)) return ERROR_RESOURCE_DATA_NOT_FOUND;
  std::vector<TEntry> entries;
  if (!ReadDirectory(image, base, 0, entries)) return ERROR_RESOURCE_DATA_NOT_FOUND;
  const TEntry* type = FindId(entries, kVersionType);
  if (type == nullptr || (type->Target & 0x80000000u) == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
  // The offset is passed by value before entries is refilled; type must not be used after this
  // call.
  if (!ReadDirectory(image, base, type->Target & 0x7FFFFFFFu, entries))
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  const TEntry* name = FindId(entries, kVersionName);
  if (name == nullptr || (name->Target & 0x80000000u) == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
  if (!ReadDirectory(image, base, name->Target & 0x7FFFFFFFu, entries) || entries.empty())
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  // The language a neutral lookup settles on: neutral, process and system default,
  // US English, else whatever comes first.
  const TEntry* language = nullptr;
  for (uint32_t id : {0x0000u, 0x0400u, 0x0800u, 0x0409u}) {
    if ((language = FindId(entries, id)) != nullptr) break;
  }
  if (language == nullptr) language = &entries.front();
  if ((language->Target & 0x80000000u) != 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
  uint8_t data[16];
  if (!image.ReadRva(base + language->Target, data, sizeof data))
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  // Unlike the directory offsets, which count from base, this is an RVA of the image and is used
  // as it stands.
  const uint32_t dataRva = U32(data);
  const uint32_t dataSize = std::min(U32(data + 4), kMaxResource);
  if (dataSize < 6) return ERROR_RESOURCE_DATA_NOT_FOUND;
  resource.resize(dataSize);
  if (!image.ReadRva(dataRva, resource.data(), dataSize)) {
    resource.clear();
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  (void)size;
  return 0;
}

uint32_t BlockSizeFor(uint32_t resourceSize) {
  // For 100 bytes this gives 204: the resource, a 4-byte marker and 100 bytes for text copies,
  // which take half the room of their UTF-16 originals.
  return resourceSize * 2 + 4;
}

bool FillBlock(const std::vector<uint8_t>& resource, void* block, uint32_t blockSize) {
  const auto size = static_cast<uint32_t>(resource.size());
  if (size < 6 || blockSize < BlockSizeFor(size)) return false;
  auto* out = static_cast<uint8_t*>(block);
  std::memcpy(out, resource.data(), size);
  std::memset(out + size, 0, blockSize - size);
  std::memcpy(out + size, "FE2X", 4);
  // A block never reaches past the bytes that were actually there.
  if (U16(out) > size) {
    out[0] = static_cast<uint8_t>(size & 0xFF);
    out[1] = static_cast<uint8_t>(size >> 8);
  }
  return true;
}

namespace {

uint32_t Align4(uint32_t v) {
  return (v + 3) & ~3u;
}

// One node of a 32-bit version block.
struct TNode {
  uint32_t Start, End;        // the node's bytes
  uint32_t KeyAt, KeyChars;   // UTF-16 key, without its NUL
  uint32_t ValueAt, ValueLen; // as stored: WCHARs for text, bytes for binary
  bool Text;
  uint32_t ChildrenAt;
};

// Offsets and alignment count from the block's start. For a root with the 15-character key
// VS_VERSION_INFO, the key ends at 36, the value starts at Align4(38) = 40, and a 52-byte binary
// value puts the children at 92. Returns false when the node does not fit below limit or its key
// has no NUL inside it.
bool ParseNode(const uint8_t* b, uint32_t at, uint32_t limit, TNode& n) {
  if (at + 6 > limit) return false;
  const uint32_t length = U16(b + at);
  // The minimum of 6 covers the header and also makes a walk over siblings move forward.
  if (length < 6 || at + length > limit) return false;
  n.Start = at;
  n.End = at + length;
  n.ValueLen = U16(b + at + 2);
  n.Text = U16(b + at + 4) == 1;
  n.KeyAt = at + 6;
  uint32_t p = n.KeyAt;
  while (true) {
    if (p + 2 > n.End) return false;
    if (U16(b + p) == 0) break;
    p += 2;
  }
  n.KeyChars = (p - n.KeyAt) / 2;
  n.ValueAt = Align4(p + 2);
  const uint32_t valueBytes = n.Text ? n.ValueLen * 2 : n.ValueLen;
  // Padding after the key may pass the node's end; the value is then empty. An overlong value is
  // cut to the node, not refused.
  if (n.ValueAt > n.End) n.ValueAt = n.End;
  if (valueBytes > n.End - n.ValueAt) {
    n.ValueLen = n.Text ? (n.End - n.ValueAt) / 2 : n.End - n.ValueAt;
  }
  n.ChildrenAt = std::min(Align4(n.ValueAt + (n.Text ? n.ValueLen * 2 : n.ValueLen)), n.End);
  return true;
}

char FoldAscii(uint32_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// Letter case is ignored for ASCII; a unit above 0x7F must equal the name's byte exactly.
bool KeyEquals(const uint8_t* b, const TNode& n, const std::string& name) {
  if (n.KeyChars != name.size()) return false;
  for (uint32_t i = 0; i < n.KeyChars; ++i) {
    const uint32_t c = U16(b + n.KeyAt + 2 * i);
    const auto want = static_cast<uint8_t>(name[i]);
    if (c > 0x7F ? c != want : FoldAscii(c) != FoldAscii(want)) return false;
  }
  return true;
}

} // namespace

// An empty path or a lone backslash names the root, and repeated backslashes count as one.
bool QueryBlock(void* block, const std::string& subBlock, void** value, uint32_t* length) {
  auto* b = static_cast<uint8_t*>(block);
  if (b == nullptr) return false;
  const uint32_t size = U16(b);
  TNode node;
  if (!ParseNode(b, 0, size, node)) return false;
  size_t pos = 0;
  while (pos < subBlock.size()) {
    if (subBlock[pos] == '\\') {
      ++pos;
      continue;
    }
    const size_t end = std::min(subBlock.find('\\', pos), subBlock.size());
    const std::string name = subBlock.substr(pos, end - pos);
    pos = end;
    bool found = false;
    TNode child;
    for (uint32_t at = node.ChildrenAt; at < node.End;) {
      // A malformed child ends the search, so siblings behind it are not reached.
      if (!ParseNode(b, at, node.End, child)) break;
      if (KeyEquals(b, child, name)) {
        found = true;
        break;
      }
      at = Align4(child.End);
    }
    if (!found) return false;
    node = child;
  }
  if (!node.Text) {
    if (value != nullptr) *value = b + node.ValueAt;
    if (length != nullptr) *length = node.ValueLen;
    return true;
  }
  // The 8-bit copy of a text value sits in the spare half of the block, at half the
  // value's offset, so copies of different values never overlap.
  uint8_t* ansi = b + size + 4 + node.ValueAt / 2;
  uint32_t n = 0;
  while (n < node.ValueLen) {
    const uint32_t c = U16(b + node.ValueAt + 2 * n);
    if (c == 0) break;
    ansi[n++] = WideCharToAnsi(c);
  }
  ansi[n] = 0;
  if (value != nullptr) *value = ansi;
  // The length includes the NUL: "1.0" stored as four units gives n = 3 and length 4.
  if (length != nullptr) *length = node.ValueLen == 0 ? 0 : n + 1;
  return true;
}

} // namespace sys::version
