/*
 * Rewrites the resource section of a Windows stub so that the finished setup carries its own
 * version details, icon and execution level. StampSetupResources drives the work: SetupIdentity
 * gathers values from the script and the options, the stub's resources are read into a list, and
 * that list gets a new version block, perhaps new icons, and an edited manifest. ReplaceResources
 * then has BuildResourceSection lay the list out as bytes and splices them into the image.
 * Problems that stop the work are thrown as exceptions, and the caller's image is swapped for the
 * new one only as the last step.
 */
#include "PackResources.h"

#include "install/SetupScript.h"
#include "platform/sys/WideString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pack {

namespace pe = sys::pe;

namespace {

using pe::U16;
using pe::U32;
// Bytes are stored low first, as PE structures need, whatever the host's byte order: 0x1234
// becomes 34 12. The caller must have made room for both bytes.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
void Append16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Append32(std::vector<uint8_t>& out, uint32_t v) {
  Append16(out, v & 0xFFFF);
  Append16(out, v >> 16);
}
void PadTo(std::vector<uint8_t>& out, size_t alignment) {
  while (out.size() % alignment != 0)
    out.push_back(0);
}
// Dividing makes this work for an alignment that is not a power of two, but zero must be ruled out
// first. For example, 0x1234 aligned to 0x200 gives 0x1400, and a value already aligned stays as
// it is.
uint64_t AlignUp(uint64_t v, uint64_t alignment) {
  return (v + alignment - 1) / alignment * alignment;
}

constexpr uint32_t kUsEnglish = 0x0409;
constexpr uint32_t kWesternCodePage = 1252;

// A version block's nodes, written depth first: Open writes the header, key and value and
// returns where the node starts; Close sets its length once its children are written.
class TVersionWriter {
public:
  // A node is three 16-bit fields (length, value length, type), the key in UTF-16 with its
  // terminator, padding, then the value. valueLength is what the header states and valueBytes is
  // what gets copied; they differ for text, which the format counts in 16-bit units: "1.0" is
  // stated as 4 but takes 8 bytes.
  size_t Open(const char* key, bool text, const void* value, uint32_t valueLength,
              uint32_t valueBytes) {
    // Padding comes before the start is taken, so it counts towards the parent's length but not
    // towards the previous sibling's.
    PadTo(FOut, 4);
    const size_t start = FOut.size();
    Append16(FOut, 0);
    Append16(FOut, valueLength);
    Append16(FOut, text ? 1 : 0);
    for (const char* c = key; *c; ++c)
      Append16(FOut, static_cast<uint8_t>(*c));
    Append16(FOut, 0);
    PadTo(FOut, 4);
    const auto* v = static_cast<const uint8_t*>(value);
    FOut.insert(FOut.end(), v, v + valueBytes);
    return start;
  }
  // The length field has 16 bits, so a longer node is refused rather than cut off. Nodes must be
  // closed innermost first, because the length covers whatever has been written since start. As
  // start is an offset and not a pointer, it stays good when FOut reallocates.
  void Close(size_t start) {
    const size_t length = FOut.size() - start;
    if (length > 0xFFFF) throw Exception("the setup's version texts are too long");
    Put16(FOut.data() + start, static_cast<uint32_t>(length));
  }
  void String(const char* key, const std::string& ansi) {
    // An empty text leaves its key out of the block altogether.
    if (ansi.empty()) return;
    std::vector<uint8_t> value;
    for (const char c : ansi)
      Append16(value, sys::AnsiToWideChar(static_cast<uint8_t>(c)));
    Append16(value, 0);
    Close(Open(key, true, value.data(), static_cast<uint32_t>(ansi.size() + 1),
               static_cast<uint32_t>(value.size())));
  }
  std::vector<uint8_t>& Bytes() { return FOut; }

private:
  std::vector<uint8_t> FOut;
};

} // namespace

// Reads up to four dot-separated numbers and stops at the first character that does not fit the
// pattern, leaving the remaining parts 0: "1.2b" gives 1, 2, 0, 0. A number above 65535 is stored
// as 65535 and makes the result false, but the parts after it are still read: "70000.2" gives
// 65535, 2, 0, 0 and false. Text without a leading digit gives four zeros and true.
bool VersionNumbers(const std::string& text, uint16_t numbers[4]) {
  std::fill(numbers, numbers + 4, uint16_t{0});
  bool fits = true;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (at >= text.size() || text[at] < '0' || text[at] > '9') break;
    uint32_t n = 0;
    // Capping at 0x10000 on each digit keeps a long run of digits from overflowing n, while still
    // leaving it above 0xFFFF for the test below.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
      n = std::min<uint32_t>(n * 10 + static_cast<uint32_t>(text[at] - '0'), 0x10000);
    if (n > 0xFFFF) fits = false;
    numbers[part] = static_cast<uint16_t>(std::min<uint32_t>(n, 0xFFFF));
    if (at >= text.size() || text[at] != '.') break;
    ++at;
  }
  return fits;
}

std::vector<uint8_t> BuildVersionResource(const TSetupIdentity& id) {
  uint16_t n[4];
  // The result is ignored here because StampSetupResources has already reported a number that was
  // too large.
  VersionNumbers(id.Version, n);
  const uint32_t ms = (uint32_t{n[0]} << 16) | n[1], ls = (uint32_t{n[2]} << 16) | n[3];
  // VS_FIXEDFILEINFO: signature, structure version, file and product versions, flags mask
  // and flags, NT Windows, an application, no subtype, no date.
  const uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F,
                              0,          0x00040004, 1,  0,  0,  0};
  std::vector<uint8_t> fixedBytes;
  for (const uint32_t v : fixed)
    Append32(fixedBytes, v);
  TVersionWriter w;
  const size_t root = w.Open("VS_VERSION_INFO", false, fixedBytes.data(), 52, 52);
  const size_t strings = w.Open("StringFileInfo", true, nullptr, 0, 0);
  // The key spells the language and code page in hex, 0409 and 04E4 (1252). It has to agree with
  // the Translation value written below, which readers use to find this table.
  const size_t table = w.Open("040904E4", true, nullptr, 0, 0);
  w.String("CompanyName", id.CompanyName);
  w.String("FileDescription", id.Description);
  w.String("FileVersion", id.Version);
  w.String("OriginalFilename", id.OriginalFilename);
  w.String("ProductName", id.ProductName);
  w.String("ProductVersion", id.Version);
  w.Close(table);
  w.Close(strings);
  const size_t vars = w.Open("VarFileInfo", true, nullptr, 0, 0);
  std::vector<uint8_t> translation;
  Append16(translation, kUsEnglish);
  Append16(translation, kWesternCodePage);
  // A leaf can be closed at once. Its length is 6 bytes of header plus 24 of key, padded to 32,
  // plus 4 of value: 36.
  w.Close(w.Open("Translation", false, translation.data(), 4, 4));
  w.Close(vars);
  w.Close(root);
  return w.Bytes();
}

// Turns an .ico file into one icon resource per image, numbered from 1, followed by a group
// resource that lists them. The numbers are fixed, so the caller has to drop the icons already in
// its list before adding these. The parameter what names the file in error messages.
std::vector<pe::TResource> IconResources(const std::string& ico, const std::string& what,
                                         uint32_t language) {
  const auto* b = reinterpret_cast<const uint8_t*>(ico.data());
  const size_t size = ico.size();
  auto bad = [&](const std::string& why) {
    return Exception(Format("%s is no icon file Windows can show: %s", what.c_str(), why.c_str()));
  };
  if (size < 6 || U16(b) != 0 || U16(b + 2) != 1) throw bad("it does not start as an .ico does");
  const uint32_t count = U16(b + 4);
  if (count == 0) throw bad("it holds no image");
  // The list is a 6-byte header plus 16 bytes per image. This must hold before the loop reads any
  // entry.
  if (6 + uint64_t{count} * 16 > size) throw bad("its image list is cut short");
  std::vector<pe::TResource> out;
  pe::TResource group;
  group.Type = pe::TResourceId::Number(pe::kTypeGroupIcon);
  group.Name = pe::TResourceId::Number(1);
  group.Language = language;
  Append16(group.Data, 0);
  Append16(group.Data, 1);
  Append16(group.Data, count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = b + 6 + 16 * i;
    const uint32_t bytes = U32(e + 8), offset = U32(e + 12);
    // At least 8 bytes are needed for the PNG signature compare below. The sum is made in 64 bits,
    // since offset plus bytes could wrap in 32 and pass the test.
    if (bytes < 8 || offset < 6 + count * 16 || uint64_t{offset} + bytes > size)
      throw bad(Format("image %u lies outside the file", i + 1));
    const uint8_t* image = b + offset;
    const bool png = std::memcmp(image, "\x89PNG\r\n\x1A\n", 8) == 0;
    // A bitmap image starts with a 40-byte header whose first field is its own size, so the bit
    // count read at offset 14 further down lies within the image.
    const bool bmp = bytes >= 40 && U32(image) == 40;
    if (!png && !bmp) throw bad(Format("image %u is neither a bitmap nor a PNG", i + 1));
    uint32_t planes = U16(e + 4), bits = U16(e + 6);
    // Many files leave these 0; the loader picks among the group's images by them.
    if (bmp && planes == 0) planes = 1;
    if (bmp && bits == 0) bits = U16(image + 14);
    pe::TResource icon;
    icon.Type = pe::TResourceId::Number(pe::kTypeIcon);
    icon.Name = pe::TResourceId::Number(i + 1);
    icon.Language = language;
    icon.Data.assign(image, image + bytes);
    out.push_back(std::move(icon));
    // A group entry is 14 bytes: the first 12 match the file's entry apart from the filled-in
    // planes and bits, and the file's 4-byte offset gives way to the 2-byte number of the icon
    // resource.
    group.Data.insert(group.Data.end(), e, e + 4); // width, height, colours, reserved
    Append16(group.Data, planes);
    Append16(group.Data, bits);
    Append32(group.Data, bytes);
    Append16(group.Data, i + 1);
  }
  out.push_back(std::move(group));
  return out;
}

// Lays the resources out as the three-level tree of the PE format: type, name, language. Positions
// are worked out in a first pass and bytes written in a second. Offsets inside the tree count from
// the section's start, but data entries hold image addresses, which is why rva is needed; the
// result is good only at that address. The input order does not matter, and the list must stay
// unchanged meanwhile because pointers into it are kept.
std::vector<uint8_t> BuildResourceSection(const std::vector<pe::TResource>& resources,
                                          uint32_t rva) {
  std::vector<const pe::TResource*> sorted;
  for (const pe::TResource& r : resources)
    sorted.push_back(&r);
  // Sorting brings equal types and names together, which the grouping below relies on, as it
  // compares only with the last group. The format also wants each directory's entries in ascending
  // order, named ones before numbered ones.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const pe::TResource* a, const pe::TResource* b) {
                     if (!(a->Type == b->Type)) return a->Type < b->Type;
                     if (!(a->Name == b->Name)) return a->Name < b->Name;
                     return a->Language < b->Language;
                   });
  struct TName {
    const pe::TResourceId* Id;
    std::vector<const pe::TResource*> Languages;
    uint32_t DirAt = 0;
  };
  struct TType {
    const pe::TResourceId* Id;
    std::vector<TName> Names;
    uint32_t DirAt = 0;
  };
  std::vector<TType> types;
  for (const pe::TResource* r : sorted) {
    if (types.empty() || !(*types.back().Id == r->Type)) types.push_back({&r->Type, {}});
    std::vector<TName>& names = types.back().Names;
    if (names.empty() || !(*names.back().Id == r->Name)) names.push_back({&r->Name, {}});
    std::vector<const pe::TResource*>& languages = names.back().Languages;
    if (!languages.empty() && languages.back()->Language == r->Language)
      throw Exception("two resources of the stub share type, name and language");
    languages.push_back(r);
  }

  // Directories first (root, the types', the names'), then the data entries, the names'
  // texts, and the data, each piece of data 8-byte aligned.
  uint64_t at = 16 + 8 * uint64_t{types.size()};
  for (TType& t : types) {
    t.DirAt = static_cast<uint32_t>(at);
    at += 16 + 8 * uint64_t{t.Names.size()};
  }
  for (TType& t : types)
    for (TName& n : t.Names) {
      n.DirAt = static_cast<uint32_t>(at);
      at += 16 + 8 * uint64_t{n.Languages.size()};
    }
  const uint64_t entriesAt = at;
  at += 16 * uint64_t{sorted.size()};
  std::vector<std::pair<const pe::TResourceId*, uint32_t>> texts;
  // Equal texts share one copy. A new one takes a 16-bit length and its characters without a
  // terminator, and moves at forward, so the fields of all types and names must be settled before
  // the data is placed.
  auto textAt = [&](const pe::TResourceId& id) -> uint32_t {
    for (const auto& [known, offset] : texts)
      if (*known == id) return offset;
    texts.emplace_back(&id, static_cast<uint32_t>(at));
    at += 2 + 2 * uint64_t{id.Name.size()};
    return texts.back().second;
  };
  // The high bit marks an entry's name field as the offset of a text; without it the field is the
  // number itself.
  auto idField = [&](const pe::TResourceId& id) {
    return id.Text ? 0x80000000u | textAt(id) : id.Id;
  };
  std::vector<uint32_t> typeFields, nameFields;
  for (const TType& t : types) {
    typeFields.push_back(idField(*t.Id));
    for (const TName& n : t.Names)
      nameFields.push_back(idField(*n.Id));
  }
  at = AlignUp(at, 8);
  std::vector<uint32_t> dataAt;
  for (const TType& t : types)
    for (const TName& n : t.Names)
      for (const pe::TResource* r : n.Languages) {
        dataAt.push_back(static_cast<uint32_t>(at));
        at = AlignUp(at + r->Data.size(), 8);
      }
  // This limit keeps the high bit of offsets free for the flags, and it also covers the narrowing
  // to 32 bits done above: no offset is used for writing until the check has passed.
  if (at + rva > 0x7FFFFFFFu) throw Exception("the setup's resources are too large");

  std::vector<uint8_t> out(static_cast<size_t>(at), 0);
  // Only the two counts are written. The directory's other header fields stay at the zeros out was
  // filled with.
  auto directory = [&](uint32_t dirAt, uint32_t named, uint32_t ids) {
    Put16(out.data() + dirAt + 12, named);
    Put16(out.data() + dirAt + 14, ids);
  };
  auto entry = [&](uint32_t dirAt, uint32_t index, uint32_t name, uint32_t target) {
    Put32(out.data() + dirAt + 16 + 8 * index, name);
    Put32(out.data() + dirAt + 20 + 8 * index, target);
  };
  auto counts = [](const auto& list, auto idOf) {
    uint32_t named = 0;
    for (const auto& item : list)
      named += idOf(item).Text ? 1 : 0;
    return std::pair<uint32_t, uint32_t>(named, static_cast<uint32_t>(list.size()) - named);
  };
  const auto [namedTypes, idTypes] =
      counts(types, [](const TType& t) -> const pe::TResourceId& { return *t.Id; });
  directory(0, namedTypes, idTypes);
  // These counters walk typeFields, nameFields and dataAt in the same nested order in which they
  // were filled. Changing one loop's order without the other would pair entries with the wrong
  // names or data.
  size_t typeIndex = 0, nameIndex = 0, resourceIndex = 0;
  for (const TType& t : types) {
    // In an entry's target, the high bit says that another directory follows. The language entries
    // below leave it clear because they point to data entries.
    entry(0, static_cast<uint32_t>(typeIndex), typeFields[typeIndex], 0x80000000u | t.DirAt);
    ++typeIndex;
    const auto [namedNames, idNames] =
        counts(t.Names, [](const TName& n) -> const pe::TResourceId& { return *n.Id; });
    directory(t.DirAt, namedNames, idNames);
    for (size_t i = 0; i < t.Names.size(); ++i) {
      const TName& n = t.Names[i];
      entry(t.DirAt, static_cast<uint32_t>(i), nameFields[nameIndex++], 0x80000000u | n.DirAt);
      directory(n.DirAt, 0, static_cast<uint32_t>(n.Languages.size()));
      for (size_t k = 0; k < n.Languages.size(); ++k) {
        const pe::TResource* r = n.Languages[k];
        const uint32_t dataEntry = static_cast<uint32_t>(entriesAt + 16 * resourceIndex);
        entry(n.DirAt, static_cast<uint32_t>(k), r->Language, dataEntry);
        Put32(out.data() + dataEntry, rva + dataAt[resourceIndex]);
        Put32(out.data() + dataEntry + 4, static_cast<uint32_t>(r->Data.size()));
        Put32(out.data() + dataEntry + 8, r->CodePage);
        // Empty data still gets an entry with size 0; the copy is skipped because the source
        // pointer may be null.
        if (!r->Data.empty())
          std::memcpy(out.data() + dataAt[resourceIndex], r->Data.data(), r->Data.size());
        ++resourceIndex;
      }
    }
  }
  for (const auto& [id, offset] : texts) {
    Put16(out.data() + offset, static_cast<uint32_t>(id->Name.size()));
    for (size_t i = 0; i < id->Name.size(); ++i)
      Put16(out.data() + offset + 2 + 2 * i, id->Name[i]);
  }
  return out;
}

bool IsPeImage(const std::string& image) {
  pe::TMemorySource source(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  pe::TLayout layout;
  return pe::ReadLayout(source, layout);
}

// Replaces the section holding the resource tree, which may grow or shrink, and shifts what lies
// behind it in the file and in memory. Everything that cannot be shifted correctly is refused
// first. The new image is built in a separate string, so a throw leaves image as it was.
void ReplaceResources(std::string& image, const std::vector<pe::TResource>& resources) {
  pe::TMemorySource source(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  pe::TLayout L;
  if (!pe::ReadLayout(source, L)) throw Exception("the stub is no PE image");
  auto fail = [](const std::string& why) {
    return Exception("the stub's resources cannot be rewritten: " + why);
  };
  // The directory count is tested before indexing, since an image may declare fewer directories
  // than the format's usual 16.
  if (L.DirectoryCount <= pe::kDirResource || L.Directories[pe::kDirResource].Address == 0)
    throw fail("it has no resource section");
  if (L.DirectoryCount > pe::kDirSecurity && L.Directories[pe::kDirSecurity].Address != 0)
    throw fail("it is signed already (sign the setup instead: --sign-cert)");
  const uint32_t fa = L.FileAlignment, sa = L.SectionAlignment;
  // A power of two shares no bit with the number below it: 0x200 & 0x1FF is 0. The zero test also
  // protects the divisions by fa and sa further down.
  if (fa == 0 || (fa & (fa - 1)) != 0 || sa < fa || (sa & (sa - 1)) != 0)
    throw fail("its alignments are not powers of two");
  const uint32_t rsrcRva = L.Directories[pe::kDirResource].Address;
  size_t r = L.Sections.size();
  for (size_t i = 0; i < L.Sections.size(); ++i)
    if (L.Sections[i].VirtualAddress == rsrcRva) r = i;
  if (r == L.Sections.size()) throw fail("its resource tree does not start a section");
  const pe::TSection old = L.Sections[r];
  const uint64_t oldRawEnd = uint64_t{old.RawOffset} + old.RawSize;
  if (old.RawOffset == 0 || oldRawEnd > image.size())
    throw fail("its resource section lies outside the file");
  // The span is the room taken in memory, in whole section units: a size of 0x1234 with alignment
  // 0x1000 takes 0x2000. Sections behind need to move only when this rounded span changes.
  const uint64_t oldSpan = AlignUp(old.VirtualSize != 0 ? old.VirtualSize : old.RawSize, sa);
  const uint64_t movedFrom = uint64_t{old.VirtualAddress} + oldSpan;
  // What follows the resources moves: only what nothing in the program refers to by
  // address may, which is the base relocations and discardable data (debug information).
  for (size_t i = r + 1; i < L.Sections.size(); ++i) {
    const pe::TSection& s = L.Sections[i];
    if (s.VirtualAddress < movedFrom || (s.RawOffset != 0 && s.RawOffset < oldRawEnd))
      throw fail(Format("section %s does not follow the resources in order", s.Name));
    if ((s.Characteristics & pe::kSectionDiscardable) == 0)
      throw fail(Format("section %s after the resources is part of the loaded program and "
                        "cannot move",
                        s.Name));
  }
  // A directory pointing into the old tree would lose its target, and one pointing behind it would
  // need its contents adjusted too. Base relocations are the exception: the directory's address
  // can simply be shifted, as is done near the end. The security directory is skipped because its
  // field is a file offset, not an address.
  for (uint32_t d = 0; d < L.DirectoryCount; ++d) {
    const pe::TDirectory& dir = L.Directories[d];
    if (d == pe::kDirSecurity || d == pe::kDirResource || dir.Address == 0) continue;
    const bool inResources = dir.Address >= old.VirtualAddress && dir.Address < movedFrom;
    if (inResources || (dir.Address >= movedFrom && d != pe::kDirBaseReloc))
      throw fail(Format("data directory %u lies in or after the resource section", d));
  }
  // Debug directory entries name their data by file offset as well as by address.
  std::vector<uint64_t> debugFields; // file offsets of AddressOfRawData fields
  if (L.DirectoryCount > pe::kDirDebug && L.Directories[pe::kDirDebug].Address != 0) {
    const pe::TDirectory dir = L.Directories[pe::kDirDebug];
    const pe::TSection* s = L.SectionOf(dir.Address);
    if (s == nullptr || dir.Address - s->VirtualAddress + uint64_t{dir.Size} > s->RawSize)
      throw fail("its debug directory lies outside the file");
    // An entry is 28 bytes, with the data's address at 20 and its file offset at 24. The fields
    // are collected now and patched once the new image exists.
    for (uint32_t e = 0; e + 28 <= dir.Size; e += 28)
      debugFields.push_back(uint64_t{s->RawOffset} + (dir.Address - s->VirtualAddress) + e + 20);
  }

  const std::vector<uint8_t> data = BuildResourceSection(resources, old.VirtualAddress);
  uint64_t newRaw = AlignUp(data.size(), fa);
  // The sections behind keep their file alignment even when this one's raw size had none.
  while ((int64_t(newRaw) - int64_t(old.RawSize)) % int64_t(fa) != 0)
    ++newRaw;
  // Both deltas are signed, since the new tree may be smaller than the old one. Added to unsigned
  // 64-bit values, a negative delta wraps round to the right result.
  const int64_t rawDelta = int64_t(newRaw) - int64_t(old.RawSize);
  const int64_t vaDelta = int64_t(AlignUp(data.size(), sa)) - int64_t(oldSpan);
  if (oldRawEnd + rawDelta > 0xFFFFFFFFull || uint64_t(L.SizeOfImage) + vaDelta > 0x7FFFFFFFull)
    throw fail("the image would grow too large");

  std::string out;
  out.reserve(static_cast<size_t>(image.size() + rawDelta));
  out.append(image, 0, old.RawOffset);
  out.append(reinterpret_cast<const char*>(data.data()), data.size());
  out.append(static_cast<size_t>(newRaw - data.size()), '\0');
  out.append(image, static_cast<size_t>(oldRawEnd), std::string::npos);
  auto* b = reinterpret_cast<uint8_t*>(out.data());
  // Maps a file offset of the old image to the new one. Offsets before the end of the old section
  // are unchanged.
  auto moved = [&](uint64_t offset) { return offset >= oldRawEnd ? offset + rawDelta : offset; };

  // Within a section header the virtual size is at 8, the address at 12, the raw size at 16 and
  // the raw offset at 20. The resource section keeps its address and raw offset, so only its two
  // sizes change.
  Put32(b + old.HeaderAt + 8, static_cast<uint32_t>(data.size()));
  Put32(b + old.HeaderAt + 16, static_cast<uint32_t>(newRaw));
  uint64_t imageEnd = 0;
  for (size_t i = 0; i < L.Sections.size(); ++i) {
    pe::TSection s = L.Sections[i];
    if (i == r) {
      s.VirtualSize = static_cast<uint32_t>(data.size());
    } else if (i > r) {
      s.VirtualAddress = static_cast<uint32_t>(s.VirtualAddress + vaDelta);
      Put32(b + s.HeaderAt + 12, s.VirtualAddress);
      if (s.RawOffset != 0) Put32(b + s.HeaderAt + 20, static_cast<uint32_t>(moved(s.RawOffset)));
    }
    // The image size is recomputed as the highest aligned section end, using the sizes and
    // addresses just updated in the copy s.
    imageEnd = std::max(
        imageEnd,
        AlignUp(uint64_t{s.VirtualAddress} + (s.VirtualSize != 0 ? s.VirtualSize : s.RawSize), sa));
  }
  Put32(b + L.SizeOfImageAt(), static_cast<uint32_t>(imageEnd));
  if ((old.Characteristics & pe::kSectionInitializedData) != 0)
    Put32(b + L.SizeOfInitializedDataAt(),
          static_cast<uint32_t>(U32(b + L.SizeOfInitializedDataAt()) + rawDelta));
  Put32(b + L.DirectoryAt(pe::kDirResource), old.VirtualAddress);
  Put32(b + L.DirectoryAt(pe::kDirResource) + 4, static_cast<uint32_t>(data.size()));
  if (L.DirectoryCount > pe::kDirBaseReloc && L.Directories[pe::kDirBaseReloc].Address >= movedFrom)
    Put32(b + L.DirectoryAt(pe::kDirBaseReloc),
          static_cast<uint32_t>(L.Directories[pe::kDirBaseReloc].Address + vaDelta));
  for (const uint64_t field : debugFields) {
    const uint32_t address = U32(b + field), pointer = U32(b + field + 4);
    // The two fields are adjusted separately, because debug data can have a file offset without
    // being mapped at an address, and then only the offset may need moving.
    if (address >= movedFrom) Put32(b + field, static_cast<uint32_t>(address + vaDelta));
    if (pointer != 0) Put32(b + field + 4, static_cast<uint32_t>(moved(pointer)));
  }
  // The symbol table pointer is a file offset as well, with 0 meaning there is no table.
  const uint32_t symbols = U32(b + L.SymbolTablePointerAt());
  if (symbols != 0) Put32(b + L.SymbolTablePointerAt(), static_cast<uint32_t>(moved(symbols)));
  // The old checksum no longer matches the changed bytes; 0 marks it as not set.
  Put32(b + L.CheckSumAt(), 0);
  image.swap(out);
}

// Swaps the first matching level attribute and returns true, also when the wanted level is already
// there. False means that neither exact, double-quoted spelling occurs, as in a manifest that only
// names highestAvailable. The manifest may change length, which is fine because the section is
// laid out afterwards.
bool SetExecutionLevel(std::vector<uint8_t>& manifest, bool asInvoker) {
  std::string text(manifest.begin(), manifest.end());
  const std::string from = asInvoker ? "level=\"requireAdministrator\"" : "level=\"asInvoker\"";
  const std::string to = asInvoker ? "level=\"asInvoker\"" : "level=\"requireAdministrator\"";
  const size_t at = text.find(from);
  if (at == std::string::npos) return text.find(to) != std::string::npos;
  text.replace(at, from.size(), to);
  manifest.assign(text.begin(), text.end());
  return true;
}

// Works out the names, version, elevation and icon from the packed script and the options.
// Settings read before a refused line are kept, so an incomplete script still yields an identity.
TSetupIdentity SetupIdentity(const TPackOptions& o, const TPackPlan& plan) {
  TSetupSettings settings;
  settings.ScriptLines.SetText(plan.ScriptBytes);
  try {
    ApplyScriptLines(settings);
  } catch (const Exception&) {
    // A value the setup refuses stops its reading there; the lint has said so already.
  }
  TSetupIdentity id;
  id.ProductName = settings.AppName;
  id.CompanyName = settings.Publisher;
  id.Version = settings.AppVersion;
  id.Description = settings.AppName.empty() ? "Setup" : settings.AppName + " Setup";
  id.AsInvoker = settings.LowestPrivileges;
  const size_t slash = o.Output.find_last_of('/');
  id.OriginalFilename = slash == std::string::npos ? o.Output : o.Output.substr(slash + 1);
  // The icon given as an option wins over the script's. Without either, or when no packed file
  // matches the script's, IconHostPath stays empty and the stub keeps its own icons.
  if (!o.Icon.empty()) {
    id.IconHostPath = o.Icon;
    id.IconWhat = "the icon " + o.Icon;
  } else if (!settings.AppIcon.empty()) {
    // The Application Icon= file, when the script places it and it is an icon file.
    const std::string name = FoldName(settings.AppIcon);
    // The length test comes first so that the subtraction cannot wrap; a name of just ".ico" is
    // not accepted.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, FoldName(".ico")) == 0)
      for (const TPayloadFile& f : plan.Files)
        if (FoldName(f.Name) == name && !f.Converted) {
          id.IconHostPath = f.HostPath;
          id.IconWhat = "the Application Icon " + f.HostPath;
        }
  }
  return id;
}

// Stamps the stub in place. One that is no PE image is left untouched, unless an icon was asked
// for by option, which is an error; an icon named only by the script is passed over there.
void StampSetupResources(std::string& stub, const TPackOptions& o, const TPackPlan& plan) {
  const TSetupIdentity id = SetupIdentity(o, plan);
  if (!IsPeImage(stub)) {
    if (!o.Icon.empty())
      throw Exception("--icon needs a Windows stub (win32 or win64); this stub is no PE image");
    return;
  }
  pe::TMemorySource source(reinterpret_cast<const uint8_t*>(stub.data()), stub.size());
  std::vector<pe::TResource> resources;
  if (!pe::ReadResources(source, resources))
    throw Exception("the stub's resources cannot be read; its resource tree is damaged");
  uint16_t numbers[4];
  // Called only for its result, to warn about a capped number; BuildVersionResource reads the
  // numbers again for itself.
  if (!VersionNumbers(id.Version, numbers) && !o.Quiet)
    std::fprintf(stderr,
                 "tessaly-pack: note: a number of 'Application Version=%s' is larger "
                 "than 65535; the setup's version resource holds 65535 there\n",
                 AnsiToUtf8(id.Version).c_str());
  // The replaced resources keep the language the stub gave them.
  uint32_t versionLanguage = kUsEnglish, iconLanguage = kUsEnglish;
  // If the stub has several of a kind, the language of the last one is used; with none, US English
  // stands.
  for (const pe::TResource& r : resources) {
    if (r.Type.Is(pe::kTypeVersion)) versionLanguage = r.Language;
    if (r.Type.Is(pe::kTypeGroupIcon)) iconLanguage = r.Language;
  }
  std::vector<pe::TResource> icons;
  if (!id.IconHostPath.empty()) {
    std::string ico;
    if (!ReadWholeFile(id.IconHostPath, ico)) throw Exception("cannot read " + id.IconWhat);
    icons = IconResources(ico, id.IconWhat, iconLanguage);
  }
  // Old icons go only when new ones are ready, and then both images and groups go, so the new
  // numbers from 1 cannot clash with them. A clash would make BuildResourceSection throw.
  std::erase_if(resources, [&](const pe::TResource& r) {
    return r.Type.Is(pe::kTypeVersion) ||
           (!icons.empty() && (r.Type.Is(pe::kTypeIcon) || r.Type.Is(pe::kTypeGroupIcon)));
  });
  pe::TResource version;
  version.Type = pe::TResourceId::Number(pe::kTypeVersion);
  version.Name = pe::TResourceId::Number(1);
  version.Language = versionLanguage;
  version.Data = BuildVersionResource(id);
  resources.push_back(std::move(version));
  for (pe::TResource& icon : icons)
    resources.push_back(std::move(icon));
  // A setup that installs for the current user by default starts without elevation; an
  // administrator's install asks for it before the setup starts.
  for (pe::TResource& r : resources)
    if (r.Type.Is(pe::kTypeManifest) && !SetExecutionLevel(r.Data, id.AsInvoker))
      throw Exception("the stub's manifest names no execution level");
  // This comes last because it writes the list as it stands now; later changes to resources would
  // not reach the stub.
  ReplaceResources(stub, resources);
}

} // namespace pack
