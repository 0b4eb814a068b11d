// The Windows programs as the mingw builds leave them (build/mingw-i686, build/mingw-x86_64):
// every one carries its manifest with the right execution level; the shipped ones (the
// setup stub, the uninstaller, tzip) are stripped, their debug information in the file
// their .gnu_debuglink names, and the stub stays within its size. Read with a small PE
// reader of their own here; a build that is not there is skipped (a failure under CI=true).
#include "common/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t U32(const std::string& b, size_t at) {
  return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}

struct TSection {
  std::string Name;
  uint32_t VirtualAddress, VirtualSize, RawOffset, RawSize;
};

// The parts of a PE image the checks look at. Every offset is checked against the file;
// a malformed file leaves Error set.
struct TPeFile {
  std::string Bytes;
  std::string Error;
  uint16_t Machine = 0;
  uint32_t Symbols = 0; // COFF symbols (a stripped program keeps only the string table
                        // of its long section names)
  uint32_t ResourceRva = 0;
  std::vector<TSection> Sections;

  explicit TPeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    Error = Parse();
  }

  bool Has(size_t at, size_t count) const { return at <= Bytes.size() && count <= Bytes.size() - at; }

  std::string Parse() {
    if (!Has(0, 64) || Bytes.compare(0, 2, "MZ") != 0) return "no MZ header";
    const uint32_t pe = U32(Bytes, 0x3C);
    if (!Has(pe, 24) || Bytes.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return "no PE header";
    Machine = U16(Bytes, pe + 4);
    const uint16_t count = U16(Bytes, pe + 6);
    const uint32_t symbolTable = U32(Bytes, pe + 12);
    Symbols = U32(Bytes, pe + 16);
    const uint16_t optionalSize = U16(Bytes, pe + 20);
    const size_t opt = pe + 24;
    if (!Has(opt, optionalSize) || optionalSize < 2) return "optional header cut short";
    const uint16_t magic = U16(Bytes, opt);
    const size_t dirs = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    if (dirs == 0) return "unknown optional header";
    if (optionalSize >= dirs + 3 * 8) ResourceRva = U32(Bytes, opt + dirs + 2 * 8);
    // Long section names ("/4") are offsets into the string table after the symbols.
    const size_t strings = size_t{symbolTable} + size_t{Symbols} * 18;
    const size_t table = opt + optionalSize;
    if (!Has(table, size_t{count} * 40)) return "section table cut short";
    for (size_t i = 0; i < count; ++i) {
      const size_t s = table + i * 40;
      std::string name = Bytes.substr(s, 8);
      name.resize(name.find('\0') == std::string::npos ? 8 : name.find('\0'));
      if (name.size() > 1 && name[0] == '/') {
        const size_t at = strings + std::strtoul(name.c_str() + 1, nullptr, 10);
        if (symbolTable == 0 || !Has(at, 1)) return "long section name without a string table";
        name = Bytes.substr(at, Bytes.find('\0', at) - at);
      }
      Sections.push_back({name, U32(Bytes, s + 12), U32(Bytes, s + 8), U32(Bytes, s + 20),
                          U32(Bytes, s + 16)});
    }
    return "";
  }

  const TSection* Find(const std::string& name) const {
    for (const TSection& s : Sections)
      if (s.Name == name) return &s;
    return nullptr;
  }

  // The file offset of count bytes at an RVA, or SIZE_MAX when they are not in the file.
  size_t At(uint32_t rva, size_t count) const {
    for (const TSection& s : Sections) {
      if (rva < s.VirtualAddress || rva - s.VirtualAddress >= s.RawSize) continue;
      const size_t inside = rva - s.VirtualAddress;
      if (inside + count > s.RawSize || !Has(s.RawOffset + inside, count)) return SIZE_MAX;
      return s.RawOffset + inside;
    }
    return SIZE_MAX;
  }

  // The subdirectory or data entry under the numeric id in the resource directory at
  // offset (relative to the resource section); id ~0u takes the first entry.
  bool Entry(uint32_t offset, uint32_t id, uint32_t& target) const {
    const size_t dir = At(ResourceRva + offset, 16);
    if (dir == SIZE_MAX) return false;
    const uint32_t n = uint32_t{U16(Bytes, dir + 12)} + U16(Bytes, dir + 14);
    for (uint32_t i = 0; i < n; ++i) {
      const size_t e = At(ResourceRva + offset + 16 + i * 8, 8);
      if (e == SIZE_MAX) return false;
      if (id == ~0u || U32(Bytes, e) == id) {
        target = U32(Bytes, e + 4);
        return true;
      }
    }
    return false;
  }

  // The bytes of resource type/name (its first language); false when there is none.
  bool Resource(uint32_t type, uint32_t name, std::string& data) const {
    uint32_t t = 0, n = 0, l = 0;
    if (ResourceRva == 0 || !Entry(0, type, t) || !(t & 0x80000000u) ||
        !Entry(t & 0x7FFFFFFFu, name, n) || !(n & 0x80000000u) ||
        !Entry(n & 0x7FFFFFFFu, ~0u, l) || (l & 0x80000000u))
      return false;
    const size_t entry = At(ResourceRva + l, 16);
    if (entry == SIZE_MAX) return false;
    const size_t at = At(U32(Bytes, entry), U32(Bytes, entry + 4));
    if (at == SIZE_MAX) return false;
    data = Bytes.substr(at, U32(Bytes, entry + 4));
    return true;
  }
};

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

struct TBuild {
  const char* Dir;
  uint16_t Machine;
};
const TBuild kI686{TESSALY_MINGW_I686_BUILD, 0x14C};
const TBuild kX86_64{TESSALY_MINGW_X86_64_BUILD, 0x8664};

struct TProgram {
  TBuild Build;
  const char* Name; // tools/<Name>.exe
  const char* Level;
  uint32_t MaxSize; // bytes as shipped; 0: no limit checked
};

void PrintTo(const TProgram& p, std::ostream* os) {
  *os << p.Build.Dir << "/tools/" << p.Name << ".exe";
}

// The stubs' sizes as every setup carries them. The goal is 440 KiB for both; neither is
// within it yet, so each is held near what it is (537,117 and 463,891 bytes) until its own
// code shrinks: a stub that grows past its limit fails here.
const TProgram kPrograms[] = {
    {kI686, "tessaly-setup", "requireAdministrator", 540 * 1024},
    {kI686, "tesswipe", "asInvoker", 0},
    {kI686, "tzip", "asInvoker", 0},
    {kX86_64, "tessaly-setup", "requireAdministrator", 470 * 1024},
    {kX86_64, "tesswipe", "asInvoker", 0},
    {kX86_64, "tzip", "asInvoker", 0},
};
// Demonstrations: a manifest, nothing else checked.
const TProgram kDemos[] = {
    {kI686, "formsdemo", "asInvoker", 0},
    {kX86_64, "formsdemo", "asInvoker", 0},
};

class ShippedPrograms : public testing::TestWithParam<TProgram> {
protected:
  std::string Path() const {
    return std::string(GetParam().Build.Dir) + "/tools/" + GetParam().Name + ".exe";
  }
};

#define LOAD_OR_SKIP(pe)                                                                           \
  if (!Exists(Path())) {                                                                           \
    TESSALY_SKIP_MISSING("no " << Path() << " (build the mingw presets first)");                   \
  }                                                                                                \
  const TPeFile pe(Path());                                                                        \
  ASSERT_EQ(pe.Error, "");                                                                         \
  ASSERT_EQ(pe.Machine, GetParam().Build.Machine)

constexpr uint32_t kManifestType = 24; // RT_MANIFEST
constexpr uint32_t kProcessManifest = 1;

class ProgramManifests : public ShippedPrograms {};

TEST_P(ProgramManifests, CarriesItsManifest) {
  LOAD_OR_SKIP(pe);
  std::string manifest;
  ASSERT_TRUE(pe.Resource(kManifestType, kProcessManifest, manifest))
      << "no RT_MANIFEST resource 1";
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"" + std::string(GetParam().Level) + "\""),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
  for (const char* os : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",   // Windows 7
                         "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",   // 8
                         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",   // 8.1
                         "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})  // 10 and 11
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + os + "\"/>"), std::string::npos)
        << os;
}

// Per-monitor DPI awareness: v2 (Windows 10 1703 and later) through the 2016 setting,
// per-monitor through the 2005 one for Windows 8.1; both in the windowsSettings of the
// application element, where the system reads them.
TEST_P(ProgramManifests, DeclaresPerMonitorDpiAwareness) {
  LOAD_OR_SKIP(pe);
  std::string manifest;
  ASSERT_TRUE(pe.Resource(kManifestType, kProcessManifest, manifest));
  const size_t application = manifest.find("<application xmlns=\"urn:schemas-microsoft-com:asm.v3\">");
  ASSERT_NE(application, std::string::npos) << manifest;
  const size_t open = manifest.find("<windowsSettings>", application);
  const size_t close = manifest.find("</windowsSettings>", application);
  ASSERT_NE(open, std::string::npos) << manifest;
  ASSERT_NE(close, std::string::npos) << manifest;
  ASSERT_LT(close, manifest.find("</application>", application));
  const std::string settings = manifest.substr(open, close - open);
  struct TSetting {
    const char* Element;
    const char* Namespace;
    const char* Value;
  };
  for (const TSetting& s :
       {TSetting{"dpiAware", "http://schemas.microsoft.com/SMI/2005/WindowsSettings", "true/pm"},
        TSetting{"dpiAwareness", "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                 "PerMonitorV2, PerMonitor"}}) {
    const std::string element = std::string("<") + s.Element + " xmlns=\"" + s.Namespace + "\">" +
                                s.Value + "</" + s.Element + ">";
    EXPECT_NE(settings.find(element), std::string::npos) << element << " in\n" << settings;
    // Declared once: the system takes no second value of a setting.
    EXPECT_EQ(manifest.find(std::string("<") + s.Element + " "),
              manifest.rfind(std::string("<") + s.Element + " "))
        << s.Element;
  }
}

TEST_P(ShippedPrograms, ShipsWithoutDebugInformation) {
  LOAD_OR_SKIP(pe);
  EXPECT_EQ(pe.Symbols, 0u) << "COFF symbols are left";
  for (const TSection& s : pe.Sections)
    EXPECT_NE(s.Name.rfind(".debug", 0), 0u) << "section " << s.Name;
  if (GetParam().MaxSize != 0) {
    EXPECT_LE(pe.Bytes.size(), GetParam().MaxSize);
  }

  // The debug information is in the file the program names, beside it.
  const TSection* link = pe.Find(".gnu_debuglink");
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(pe.Has(link->RawOffset, link->VirtualSize));
  const std::string named = pe.Bytes.substr(link->RawOffset, pe.Bytes.find('\0', link->RawOffset) -
                                                                 link->RawOffset);
  EXPECT_EQ(named, std::string(GetParam().Name) + ".debug");
  const TPeFile debug(std::string(GetParam().Build.Dir) + "/tools/" + named);
  ASSERT_EQ(debug.Error, "");
  EXPECT_NE(debug.Find(".debug_info"), nullptr);
}

std::string CaseName(const testing::TestParamInfo<TProgram>& info) {
  std::string n =
      std::string(info.param.Build.Machine == 0x14C ? "i686_" : "x86_64_") + info.param.Name;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
}
INSTANTIATE_TEST_SUITE_P(Mingw, ShippedPrograms, testing::ValuesIn(kPrograms), CaseName);
INSTANTIATE_TEST_SUITE_P(Shipped, ProgramManifests, testing::ValuesIn(kPrograms), CaseName);
INSTANTIATE_TEST_SUITE_P(Demos, ProgramManifests, testing::ValuesIn(kDemos), CaseName);

#ifdef TESSALY_PACK
// The builder's --stub win32 and win64 take the stub from the mingw builds: a setup made
// with them carries the stripped stub's sections (no debug sections, no symbol table).
TEST(ShippedStubInSetups, BuilderTakesTheStrippedStub) {
  for (const TBuild& build : {kI686, kX86_64}) {
    const std::string stub = std::string(build.Dir) + "/tools/tessaly-setup.exe";
    if (!Exists(stub)) TESSALY_SKIP_MISSING("no " << stub << " (build the mingw presets first)");
    const bool win32 = build.Machine == 0x14C;
    const std::string dir = testing_support::FreshHostDir(win32 ? "win32" : "win64");
    testing_support::WriteHostText(dir + "/App.exe", "a program");
    testing_support::WriteHostText(dir + "/setup.inf",
                                   "Install<Program Files=App.exe\r\nApplication Name=App\r\n"
                                   "DestinationDir=Program Files\\App\r\n");
    const std::string out = dir + "/setup.exe";
    const std::string command = "TESSALY_MACHINE='" + dir + "/machine' '" + TESSALY_PACK +
                                "' -q --stub " + (win32 ? "win32" : "win64") + " '" + dir +
                                "/setup.inf' -o '" + out + "' >'" + dir + "/pack.log' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testing_support::ReadHostText(dir + "/pack.log");
    const TPeFile setup(out), shipped(stub);
    ASSERT_EQ(setup.Error, "");
    ASSERT_EQ(shipped.Error, "");
    EXPECT_EQ(setup.Machine, build.Machine);
    // The builder writes the setup's own version resource into its copy of the stub, so the
    // sizes differ; the payload follows the image's last section.
    uint64_t imageEnd = 0;
    for (const TSection& section : setup.Sections)
      imageEnd = std::max<uint64_t>(imageEnd, uint64_t{section.RawOffset} + section.RawSize);
    EXPECT_GT(setup.Bytes.size(), imageEnd);
    EXPECT_EQ(setup.Symbols, 0u);
    ASSERT_EQ(setup.Sections.size(), shipped.Sections.size());
    for (size_t i = 0; i < setup.Sections.size(); ++i) {
      EXPECT_EQ(setup.Sections[i].Name, shipped.Sections[i].Name);
      EXPECT_NE(setup.Sections[i].Name.rfind(".debug", 0), 0u) << "in the setup";
    }
  }
}
#endif

} // namespace
