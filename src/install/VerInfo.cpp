/*
 * Reads a file's version block into one buffer and answers queries from it. The constructor does
 * all the file access and raises unless the block, its language table and its fixed info are all
 * found; GetString later searches the same buffer without touching the file.
 */
#include "install/VerInfo.h"

#include <cstring>

// The order must match the vi constants, which index this table: viInternalName is 3,
// "InternalName".
const char* const VerNameArray[10] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"};

const TVerFlagName VerFlagNames[4] = {
    {0x02, "Pre-release"}, {0x08, "Private build"}, {0x20, "Special build"}, {0x01, "Debug"}};

TVerInfoRes::TVerInfoRes(const std::string& path)
    : FilePath(path), FFlagNames(std::make_unique<TStringList>()) {
  uint32_t handle = 0;
  const uint32_t size = sys::GetFileVersionInfoSizeA(path, &handle);
  InfoHandle = handle;
  InfoSize = static_cast<int32_t>(size);
  if (InfoSize <= 0) throw ENoVerInfoError("No Version Info Available.");
  // Translation and FixedInfo will point into this buffer, so it must not be resized or replaced
  // afterwards.
  InfoData.assign(size, 0);
  if (!sys::GetFileVersionInfoA(path, InfoHandle, size, InfoData.data()))
    throw EVerInfoError("Cannot obtain version info.");

  void* value = nullptr;
  uint32_t length = 0;
  if (!sys::VerQueryValueA(InfoData.data(), "\\VarFileInfo\\Translation", &value, &length))
    throw EVerInfoError("No language info.");
  Translation = static_cast<const uint32_t*>(value);

  value = nullptr;
  length = 0;
  if (!sys::VerQueryValueA(InfoData.data(), "\\", &value, &length) ||
      length < sizeof(sys::VS_FIXEDFILEINFO))
    throw eNoFixeVerInfo("No fixed file info");
  FixedInfo = static_cast<const sys::VS_FIXEDFILEINFO*>(value);

  // The mask says which flag bits are valid: flags 0x03 with mask 0x02 list only "Pre-release",
  // not "Debug".
  const uint32_t flags = FixedInfo->dwFileFlags & FixedInfo->dwFileFlagsMask;
  for (const TVerFlagName& f : VerFlagNames)
    if ((flags & f.Bit) != 0) FFlagNames->Add(f.Name);
}

TVerInfoRes::~TVerInfoRes() = default;

std::string TVerInfoRes::GetString(int32_t index) {
  // A translation table may be present yet empty; then no table can be named.
  void* table = nullptr;
  uint32_t tableLength = 0;
  if (index < 0 || index > 9 ||
      !sys::VerQueryValueA(InfoData.data(), "\\VarFileInfo\\Translation", &table, &tableLength) ||
      tableLength < 4)
    return "";
  // Each entry is two little-endian words, language then code page: the bytes 09 04 E4 04 name the
  // table "040904E4".
  const auto* t = static_cast<const uint8_t*>(table);
  const uint32_t language = t[0] | (t[1] << 8);
  const uint32_t codePage = t[2] | (t[3] << 8);
  const std::string subBlock =
      Format("\\StringFileInfo\\%.4X%.4X\\%s", language, codePage, VerNameArray[index]);
  void* value = nullptr;
  uint32_t length = 0;
  if (!sys::VerQueryValueA(InfoData.data(), subBlock, &value, &length) || value == nullptr)
    return "";
  return std::string(static_cast<const char*>(value));
}

// The string is returned as a copy, so it outlives the reader and its buffer.
std::string GetInternalName(const std::string& path) {
  TVerInfoRes reader(path);
  return reader.GetString(viInternalName);
}
