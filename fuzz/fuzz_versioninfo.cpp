// Fuzzes the PE version-resource reader and the block queries: the input is a PE file
// or, failing that, a bare version block. Every answer must lie inside the block.
#include "platform/sys/VersionResource.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Aborts rather than returning an error, so the fuzzer records the input as a crash.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "version reader: %s\n", what);
    std::abort();
  }
}

// Looks up one path and tests the answer against the block's bounds. A path that is not found is a
// valid outcome and ends the check.
void Query(std::vector<uint8_t>& block, const std::string& path, bool text) {
  void* value = nullptr;
  uint32_t length = 0;
  if (!sys::version::QueryBlock(block.data(), path, &value, &length)) return;
  const auto* v = static_cast<const uint8_t*>(value);
  const uint8_t* end = block.data() + block.size();
  Check(v >= block.data() && v <= end, "value outside the block");
  if (text) {
    // The search covers only what is left of the block. A text value that starts right at the end
    // has zero bytes to search, so it fails too.
    const void* nul = std::memchr(v, 0, static_cast<size_t>(end - v));
    Check(nul != nullptr, "text without its NUL inside the block");
  } else {
    Check(length <= static_cast<size_t>(end - v), "binary value longer than the block");
    // Volatile keeps the compiler from dropping the loop, so each byte of the value really is
    // read.
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i)
      sum = sum + v[i];
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> resource;
  sys::version::TMemorySource source(data, size);
  if (sys::version::ReadVersionResource(source, resource) != 0) {
    // Input that gives no resource is tried as a bare block, cut to 0xFFFF bytes; under 6 bytes it
    // is skipped.
    resource.assign(data, data + (size < 0xFFFF ? size : 0xFFFF));
    if (resource.size() < 6) return 0;
  }
  std::vector<uint8_t> block(sys::version::BlockSizeFor(static_cast<uint32_t>(resource.size())));
  if (!sys::version::FillBlock(resource, block.data(), static_cast<uint32_t>(block.size())))
    return 0;
  Query(block, "\\", false);
  Query(block, "\\VarFileInfo", false);
  Query(block, "\\StringFileInfo\\040904B0", false);
  Query(block, "\\StringFileInfo\\040904B0\\InternalName", true);
  void* table = nullptr;
  uint32_t length = 0;
  if (sys::version::QueryBlock(block.data(), "\\VarFileInfo\\Translation", &table, &length) &&
      length >= 4) {
    // The translation is two little-endian 16-bit words, so each pair is printed high byte first:
    // bytes 09 04 B0 04 give "040904B0".
    const auto* t = static_cast<const uint8_t*>(table);
    char path[64];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%02X%02X%02X%02X\\InternalName", t[1], t[0],
                  t[3], t[2]);
    Query(block, path, true);
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%02X%02X%02X%02X\\CompanyName", t[1], t[0],
                  t[3], t[2]);
    Query(block, path, true);
  }
  return 0;
}
