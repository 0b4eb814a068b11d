// Writing and reading object lists through the class registry.
#include "archive/ObjectList.h"

#include <algorithm>
#include <memory>

namespace {

// Built on first use, so a registration made while other files' statics are still being
// initialised finds it ready.
std::vector<tRegisterRec>& Registry() {
  // Sorted by class name, as the lists look names up by binary search.
  static std::vector<tRegisterRec> registry;
  return registry;
}

// Gives the place where the name is or would be inserted, so callers must still compare the name
// there.
auto Position(const std::string& name) {
  auto& r = Registry();
  return std::lower_bound(
      r.begin(), r.end(), name,
      [](const tRegisterRec& rec, const std::string& n) { return rec.ClassName < n; });
}

uint8_t ReadByte(TStream& s) {
  uint8_t b = 0;
  s.ReadBuffer(&b, 1);
  return b;
}

} // namespace

void RegisterObjectClass(const std::string& ClassName, TReadItemFunc Reader,
                         TWriteItemFunc Writer) {
  auto at = Position(ClassName);
  if (at != Registry().end() && at->ClassName == ClassName) return;
  Registry().insert(at, tRegisterRec{ClassName.substr(0, 63), Reader, Writer});
}

// The pointer goes into the registry's vector, so a later registration can leave it dangling: use
// it at once.
const tRegisterRec* FindObjectClass(const std::string& ClassName) {
  auto at = Position(ClassName);
  return at != Registry().end() && at->ClassName == ClassName ? &*at : nullptr;
}

void TObjectList::WriteData(TStream& Stream) const {
  const uint8_t owns = OwnsItems ? 1 : 0;
  Stream.WriteBuffer(&owns, 1);
  const uint32_t count = static_cast<uint32_t>(FCount);
  // Lowest byte first: 300 items give 44, 1, 0, 0.
  const uint8_t le[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                         static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
  Stream.WriteBuffer(le, 4);
  for (int32_t i = 0; i < FCount; ++i) {
    const TObject* item = FItems[static_cast<size_t>(i)];
    // By now the header and the earlier items are out, so a failed write leaves partial data in
    // the stream.
    if (item == nullptr) throw EClassNotFound("Nil Source Class!");
    const std::string name = item->ClassName();
    const tRegisterRec* rec = FindObjectClass(name);
    if (rec == nullptr || rec->Writer == nullptr)
      throw EClassNotFound(Format("Source Class <%s> not registered", name.c_str()));
    const uint8_t len = static_cast<uint8_t>(std::min<size_t>(name.size(), 63));
    Stream.WriteBuffer(&len, 1);
    Stream.WriteBuffer(name.data(), len);
    rec->Writer(*item, Stream);
  }
}

// Items are added to those already present, through the virtual Add, so a sorted list puts each in
// its own place.
void TObjectList::ReadData(TStream& Stream) {
  OwnsItems = ReadByte(Stream) != 0;
  uint8_t le[4];
  Stream.ReadBuffer(le, 4);
  const uint32_t count = static_cast<uint32_t>(le[0]) | (static_cast<uint32_t>(le[1]) << 8) |
                         (static_cast<uint32_t>(le[2]) << 16) |
                         (static_cast<uint32_t>(le[3]) << 24);
  const int64_t wanted = static_cast<int64_t>(FCount) + count;
  // Reserves at once, but a stored count asks for a capacity of 65,535 at most: with the default
  // limit 70,000 items end in Error here, with a higher one Add grows the rest.
  if (wanted > FCapacity) SetCapacity(wanted < 65535 ? static_cast<int32_t>(wanted) : 65535);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t len = ReadByte(Stream);
    std::string name(len, '\0');
    Stream.ReadBuffer(name.data(), len);
    const tRegisterRec* rec = FindObjectClass(name);
    if (rec == nullptr || rec->Reader == nullptr)
      throw EClassNotFound(Format("Class <%s> not registered", name.c_str()));
    // Holds the item until the list has it, so a throwing Add, as for a rejected duplicate, frees
    // it.
    std::unique_ptr<TObject> item(rec->Reader(Stream));
    const int32_t before = FCount;
    Add(item.get());
    // A sorted list that ignores a duplicate leaves the item with the caller.
    if (FCount > before) item.release();
  }
}

void TSortedObjectList::WriteData(TStream& Stream) const {
  const uint8_t rule = static_cast<uint8_t>(Duplicates);
  Stream.WriteBuffer(&rule, 1);
  TObjectList::WriteData(Stream);
}

void TSortedObjectList::ReadData(TStream& Stream) {
  const uint8_t rule = ReadByte(Stream);
  // Set before the items are read, since their Add goes by it; a byte above 2 counts as
  // RejectDuplicates.
  Duplicates = rule <= RejectDuplicates ? static_cast<TDuplicates>(rule) : RejectDuplicates;
  TObjectList::ReadData(Stream);
}
