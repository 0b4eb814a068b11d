/*
 * Reads the structure of a PE image through a byte source, in memory or on a stream, with bounds
 * checks on what it reads. ReadLayout parses the headers and sections first; ReadRva then uses
 * that layout to turn image addresses into file offsets. ReadResources walks the three-level
 * resource tree on top of both, and AppendedDataEnd uses the layout to find where a certificate
 * table begins.
 */
#include "platform/sys/PeImage.h"

#include <algorithm>
#include <cstring>

namespace sys::pe {

bool TMemorySource::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  // Compares by subtraction because offset + count could wrap around.
  if (offset > FSize || count > FSize - offset) return false;
  if (count > 0) std::memcpy(buffer, FData + offset, count);
  return true;
}

bool TStreamSource::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  if (FSize < 0 || offset > uint64_t(FSize) || count > uint64_t(FSize) - offset) return false;
  if (FStream.Seek(static_cast<int64_t>(offset), soFromBeginning) != int64_t(offset)) return false;
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // A stream may deliver less than asked, so the loop goes on until all is read; the cap of 1 <<
    // 30 keeps the request within int32_t.
    const int32_t n = FStream.Read(p, static_cast<int32_t>(std::min<uint32_t>(count, 1u << 30)));
    if (n <= 0) return false;
    p += n;
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

namespace {

constexpr uint32_t kMaxSections = 96;
constexpr uint32_t kMaxEntries = 4096;    // in one resource directory
constexpr uint32_t kMaxResources = 16384; // in the whole tree

} // namespace

const TSection* TLayout::SectionOf(uint32_t rva) const {
  for (const TSection& s : Sections) {
    // The larger size counts, so an address in the file padding beyond VirtualSize still finds its
    // section. ReadRva checks separately that the bytes are in the file.
    const uint32_t span = std::max(s.VirtualSize, s.RawSize);
    if (rva >= s.VirtualAddress && rva - s.VirtualAddress < span) return &s;
  }
  return nullptr;
}

// On false the layout may already be partly filled and must not be used.
bool ReadLayout(TByteSource& source, TLayout& layout) {
  layout = TLayout();
  uint8_t dos[64];
  if (!source.ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const uint32_t pe = U32(dos + 0x3C);
  uint8_t file[24];
  if (!source.ReadAt(pe, file, sizeof file) || std::memcmp(file, "PE\0\0", 4) != 0) return false;
  const uint32_t sections = U16(file + 6);
  const uint32_t optionalSize = U16(file + 20);
  uint8_t optional[240] = {};
  if (optionalSize < 2 || !source.ReadAt(uint64_t{pe} + 24, optional, 2)) return false;
  const uint16_t magic = U16(optional);
  uint32_t dirsAt;
  if (magic == 0x10B) {
    // Offset of the data directories in the optional header: 96 in the 32-bit form, 112 in the
    // 64-bit one. Their count is in the four bytes before.
    dirsAt = 96;
  } else if (magic == 0x20B) {
    dirsAt = 112;
  } else {
    return false;
  }
  if (optionalSize < dirsAt) return false;
  // The 240 bytes hold the longer form whole: 112 + 16 directories of 8 bytes.
  const uint32_t readable = std::min<uint32_t>(optionalSize, sizeof optional);
  if (!source.ReadAt(uint64_t{pe} + 24, optional, readable)) return false;
  layout.PeOffset = pe;
  layout.Plus = magic == 0x20B;
  layout.OptionalAt = pe + 24;
  layout.OptionalSize = optionalSize;
  layout.SectionAlignment = U32(optional + 32);
  layout.FileAlignment = U32(optional + 36);
  layout.SizeOfImage = U32(optional + 56);
  layout.SizeOfHeaders = U32(optional + 60);
  // The count is only a claim; a 32-bit header of 224 bytes has room for (224 - 96) / 8 = 16.
  const uint32_t count = U32(optional + dirsAt - 4);
  // Only the directories that the optional header really holds count.
  layout.DirectoryCount = std::min({count, uint32_t{kDirCount}, (readable - dirsAt) / 8});
  for (uint32_t i = 0; i < layout.DirectoryCount; ++i)
    layout.Directories[i] = {U32(optional + dirsAt + 8 * i), U32(optional + dirsAt + 8 * i + 4)};
  if (sections == 0 || sections > kMaxSections) return false;
  // Uses the declared header size, not the part read above, because the section table follows the
  // whole optional header.
  const uint64_t table = uint64_t{pe} + 24 + optionalSize;
  for (uint32_t i = 0; i < sections; ++i) {
    uint8_t s[40];
    if (!source.ReadAt(table + uint64_t{i} * 40, s, sizeof s)) return false;
    TSection section;
    std::memcpy(section.Name, s, 8);
    section.VirtualSize = U32(s + 8);
    section.VirtualAddress = U32(s + 12);
    section.RawSize = U32(s + 16);
    section.RawOffset = U32(s + 20);
    section.Characteristics = U32(s + 36);
    section.HeaderAt = static_cast<uint32_t>(table + uint64_t{i} * 40);
    layout.Sections.push_back(section);
  }
  return true;
}

bool ReadRva(TByteSource& source, const TLayout& layout, uint32_t rva, void* buffer,
             uint32_t count) {
  const TSection* s = layout.SectionOf(rva);
  if (s == nullptr) return false;
  const uint64_t inside = rva - s->VirtualAddress;
  // Bytes beyond RawSize exist only in the loaded image, so such a range fails instead of reading
  // what follows in the file. The sum is 64-bit and cannot wrap.
  if (inside + count > s->RawSize) return false;
  return source.ReadAt(uint64_t{s->RawOffset} + inside, buffer, count);
}

// Returns the full size whenever there is no plausible certificate table, so the caller always
// gets a usable end.
uint64_t AppendedDataEnd(TByteSource& source, uint64_t notBefore) {
  const uint64_t size = source.Size();
  TLayout layout;
  if (!ReadLayout(source, layout) || layout.DirectoryCount <= kDirSecurity) return size;
  const TDirectory table = layout.Directories[kDirSecurity];
  // Unlike the other directories, this one holds a file offset, not an RVA, so it is compared with
  // the file size and read without ReadRva.
  if (table.Address == 0 || table.Size < 8 || table.Address < notBefore ||
      uint64_t{table.Address} + table.Size > size)
    return size;
  // The table's first certificate must say so itself: its length fits the table and its
  // revision is one Authenticode knows (1.0 or 2.0).
  uint8_t head[8];
  if (!source.ReadAt(table.Address, head, sizeof head)) return size;
  const uint32_t length = U32(head);
  const uint16_t revision = U16(head + 4);
  if (length < 8 || length > table.Size || (revision != 0x0100 && revision != 0x0200)) return size;
  return table.Address;
}

namespace {

struct TEntry {
  uint32_t Name;   // ID, or 0x80000000 | string offset
  uint32_t Target; // 0x80000000 | subdirectory offset, or data entry offset
};

// Reads single nodes of the tree and leaves the levels to ReadResources. It keeps references, so
// source and layout must outlive it.
class TTreeReader {
public:
  TTreeReader(TByteSource& source, const TLayout& layout, uint32_t base)
      : FSource(source), FLayout(layout), FBase(base) {}

  bool Directory(uint32_t offset, std::vector<TEntry>& entries) {
    uint8_t dir[16];
    if (!ReadRva(FSource, FLayout, FBase + offset, dir, sizeof dir)) return false;
    // Named entries and ID entries are counted apart but stored as one run.
    const uint32_t count = uint32_t{U16(dir + 12)} + U16(dir + 14);
    if (count > kMaxEntries) return false;
    entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t e[8];
      if (!ReadRva(FSource, FLayout, FBase + offset + 16 + i * 8, e, sizeof e)) return false;
      entries[i] = {U32(e), U32(e + 4)};
    }
    return true;
  }

  // A clear top bit means a number; otherwise the low 31 bits lead to a 16-bit length in
  // characters and the UTF-16 text, which has no terminator.
  bool Id(uint32_t name, TResourceId& id) {
    id = TResourceId();
    if ((name & 0x80000000u) == 0) {
      id.Id = name;
      return true;
    }
    id.Text = true;
    const uint32_t at = FBase + (name & 0x7FFFFFFFu);
    uint8_t length[2];
    if (!ReadRva(FSource, FLayout, at, length, 2)) return false;
    const uint32_t chars = U16(length);
    std::vector<uint8_t> text(chars * 2u);
    if (chars > 0 && !ReadRva(FSource, FLayout, at + 2, text.data(), chars * 2u)) return false;
    for (uint32_t i = 0; i < chars; ++i)
      id.Name.push_back(static_cast<char16_t>(U16(text.data() + 2 * i)));
    return true;
  }

  bool Data(uint32_t offset, TResource& resource) {
    uint8_t entry[16];
    if (!ReadRva(FSource, FLayout, FBase + offset, entry, sizeof entry)) return false;
    // This address is an RVA of the image, so FBase is not added as it is for offsets within the
    // tree.
    const uint32_t rva = U32(entry), size = U32(entry + 4);
    resource.CodePage = U32(entry + 8);
    // Checked before the resize, so a false size cannot demand more memory than the file is long.
    if (size > FSource.Size()) return false;
    resource.Data.resize(size);
    return size == 0 || ReadRva(FSource, FLayout, rva, resource.Data.data(), size);
  }

private:
  TByteSource& FSource;
  const TLayout& FLayout;
  uint32_t FBase;
};

} // namespace

// On false the list may still hold the resources read before the failure.
bool ReadResources(TByteSource& source, std::vector<TResource>& resources) {
  resources.clear();
  TLayout layout;
  if (!ReadLayout(source, layout) || layout.DirectoryCount <= kDirResource) return false;
  const uint32_t base = layout.Directories[kDirResource].Address;
  if (base == 0) return false;
  TTreeReader tree(source, layout, base);
  // One list per level, because the outer loops still run over theirs while the next level is
  // filled.
  std::vector<TEntry> types, names, languages;
  if (!tree.Directory(0, types)) return false;
  for (const TEntry& type : types) {
    // The first two levels must lead to directories. With the depth fixed at three, a tree that
    // points back into itself still ends.
    if ((type.Target & 0x80000000u) == 0 || !tree.Directory(type.Target & 0x7FFFFFFFu, names))
      return false;
    // Reused for the whole type: name, language and data are overwritten on the way, and push_back
    // stores a copy.
    TResource r;
    if (!tree.Id(type.Name, r.Type)) return false;
    for (const TEntry& name : names) {
      if ((name.Target & 0x80000000u) == 0 || !tree.Directory(name.Target & 0x7FFFFFFFu, languages))
        return false;
      if (!tree.Id(name.Name, r.Name)) return false;
      for (const TEntry& language : languages) {
        // The third level ends the tree: its entries name data, never directories.
        if ((language.Target & 0x80000000u) != 0 || (language.Name & 0x80000000u) != 0)
          return false;
        // Several entries may share one directory, so the limit per directory does not bound the
        // total.
        if (resources.size() >= kMaxResources) return false;
        r.Language = language.Name;
        if (!tree.Data(language.Target, r)) return false;
        resources.push_back(r);
      }
    }
  }
  return true;
}

} // namespace sys::pe
