/*
 * Turns what the version functions answer for one file into text: the size query, the copy into a
 * block, then many queries against that block. Each step needs the one before, so a failed size
 * query or copy ends the dump early. Pointers are checked against the block and printed as
 * contents or as "outside", so the text does not depend on where the block lies.
 */
#include "VersionDump.h"

#include "platform/sys/LastError.h"
#include "platform/sys/VersionInfo.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace testing_support {
namespace {

std::string Hex(const uint8_t* p, uint32_t n) {
  std::string s;
  char b[4];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Stops at a NUL or at the limit, whichever comes first. The percent sign is escaped too, so that
// an escape cannot be mistaken for plain text: byte E9 becomes %e9 and a percent sign becomes %25.
std::string Text(const char* p, uint32_t limit) {
  std::string s;
  char b[8];
  for (uint32_t i = 0; i < limit && p[i] != 0; ++i) {
    const auto c = static_cast<uint8_t>(p[i]);
    if (c >= 0x20 && c < 0x7F && c != '%') {
      s += static_cast<char>(c);
    } else {
      std::snprintf(b, sizeof b, "%%%02x", c);
      s += b;
    }
  }
  return s;
}

// The lower-case "internalname" repeats an earlier entry, so the dump shows whether names match
// regardless of case.
const char* const kNames[] = {
    "CompanyName",     "FileDescription",  "FileVersion", "InternalName",   "LegalCopyright",
    "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments",
    "SpecialBuild",    "internalname",     "Latin"};

} // namespace

std::string DumpVersionInfo(const std::string& windowsPath, const std::string& label) {
  std::string out = "file " + label + "\n";
  char line[160];
  uint32_t handle = 77;
  sys::SetLastError(0);
  const uint32_t size = sys::GetFileVersionInfoSizeA(windowsPath, &handle);
  std::snprintf(line, sizeof line, "size %u handle %u error %u\n", size, handle,
                size == 0 ? sys::GetLastError() : 0u);
  out += line;
  if (size == 0) return out;
  std::vector<uint8_t> block(size + 16, 0xCC);
  if (!sys::GetFileVersionInfoA(windowsPath, handle, size, block.data())) {
    out += "copy failed\n";
    return out;
  }
  const uint8_t* const lo = block.data();
  const uint8_t* const hi = lo + size;

  std::vector<std::string> queries = {"\\",
                                      "\\VarFileInfo\\Translation",
                                      "",
                                      "\\\\",
                                      "VarFileInfo\\Translation",
                                      "\\varfileinfo\\translation",
                                      "\\VarFileInfo\\Translation\\",
                                      "\\VarFileInfo\\\\Translation",
                                      "\\VarFileInfo",
                                      "\\StringFileInfo",
                                      "\\Nope",
                                      "\\VarFileInfo\\Translation\\More"};
  std::vector<std::string> tables = {"040904B0", "040904b0", "040904E4", "040704E4"};
  void* tp = nullptr;
  uint32_t tlen = 0;
  if (sys::VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &tp, &tlen) &&
      tp != nullptr) {
    const auto* t = static_cast<const uint8_t*>(tp);
    // An entry is two little-endian words, language and code page: bytes 09 04 B0 04 give the key
    // 040904B0. At most 16 entries are taken, and none that would reach past the block.
    for (uint32_t i = 0; i + 4 <= tlen && i < 64 && t + i + 4 <= hi; i += 4) {
      const uint32_t lang = t[i] | (t[i + 1] << 8);
      const uint32_t cp = t[i + 2] | (t[i + 3] << 8);
      char key[16];
      std::snprintf(key, sizeof key, "%04X%04X", lang, cp);
      tables.push_back(key);
    }
  }
  for (const auto& table : tables) {
    queries.push_back("\\StringFileInfo\\" + table);
    for (const char* name : kNames)
      queries.push_back("\\StringFileInfo\\" + table + "\\" + name);
  }

  for (const auto& q : queries) {
    void* p = nullptr;
    // A start value that shows in the dump if a successful query leaves the length alone.
    uint32_t len = 12345;
    const bool ok = sys::VerQueryValueA(block.data(), q, &p, &len);
    out += "query \"" + Text(q.c_str(), 200) + "\" ";
    if (!ok) {
      out += "fails\n";
      continue;
    }
    const auto* v = static_cast<const uint8_t*>(p);
    if (v == nullptr || v < lo || v > hi) {
      std::snprintf(line, sizeof line, "ok len %u outside\n", len);
      out += line;
      continue;
    }
    const auto room = static_cast<uint32_t>(hi - v);
    std::snprintf(line, sizeof line, "ok len %u ", len);
    out += line;
    // The prefix "\StringFileInfo\" is 16 characters long, so a backslash from position 16 on
    // means that a name follows the table key. Such values print as text; the table itself prints
    // as hex.
    if (q.find("StringFileInfo\\") != std::string::npos && q.find('\\', 16) != std::string::npos) {
      out += "text \"" + Text(reinterpret_cast<const char*>(v), room) + "\"\n";
    } else {
      // The reported length is cut to what the block still holds, then to 64 bytes.
      const uint32_t n = len < room ? len : room;
      out += "hex " + Hex(v, n < 64 ? n : 64) + "\n";
    }
  }
  return out;
}

} // namespace testing_support
