// The extract operation over arbitrary archive bytes, into a temporary emulated machine.
// Besides crashes it checks the one promise that matters most: nothing is ever written
// outside the destination folder, anywhere on the emulated machine (every drive, the
// machine's own books excepted) or in the host's temporary folder. The first byte picks
// the options.
#include "archive/UnZip.h"
#include "extract/ExtractRun.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string gRoot;
std::string gHostTemp;
std::set<std::string> gBefore;
std::set<uint64_t> gTempBefore;

// Files the machine keeps about itself in its root, beside the drives.
bool IsMachineBook(const fs::path& p) {
  if (p.parent_path() != fs::path(gRoot)) return false;
  const std::string name = p.filename().string();
  return name == "attributes.txt" || name == "drives.ini" || name == "shell.log" ||
         name == "shutdown.log" || name.rfind("registry.", 0) == 0 ||
         name.find(".tmp") != std::string::npos;
}

// Everything in the emulated machine, every drive included.
std::set<std::string> MachineFiles() {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(gRoot, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!IsMachineBook(it->path())) out.insert(it->path().string());
  return out;
}

// Names are compared through hashes: a plain string comparison would show the fuzzer
// the names other programs put into the temporary folder, and it would copy them into
// its inputs.
uint64_t NameHash(const uint8_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i)
    h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
uint64_t NameHash(const std::string& s) {
  return NameHash(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The host's temporary folder, one level (other programs use it too).
std::vector<std::string> TempEntries() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(gHostTemp, ec))
    out.push_back(e.path().filename().string());
  return out;
}

bool Contains(const uint8_t* data, size_t size, const std::string& name) {
  if (name.empty() || name.size() > size) return false;
  const uint64_t want = NameHash(name);
  for (size_t at = 0; at + name.size() <= size; ++at)
    if (NameHash(data + at, name.size()) == want) return true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gHostTemp = fs::temp_directory_path().string();
  gRoot = (fs::path(gHostTemp) / ("tessaly-fuzz-unzip-" + std::to_string(getpid()))).string();
  fs::remove_all(gRoot);
  fs::create_directories(gRoot);
  setenv("TESSALY_MACHINE", gRoot.c_str(), 1);
  sys::ResetMachine();
  sys::ForceDirectories("C:\\work\\out");
  gBefore = MachineFiles();
  for (const std::string& name : TempEntries())
    gTempBefore.insert(NameHash(name));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string archive = sys::HostPath("C:\\work\\a.zip");
  {
    std::ofstream f(archive, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  {
    TUnZip unzip;
    unzip.DoProcessMessages = false;
    unzip.OnGetNextDisk = nullptr;
    unzip.RecreateDirs = (pick & 1) != 0;
    unzip.DoAll = (pick & 2) != 0;
    if (!unzip.DoAll) unzip.FilesList().Add("*<a-m>*.?");
    unzip.OverwriteMode = (pick & 4) ? Always : Never;
    unzip.RetainAttributes = (pick & 8) != 0;
    unzip.Password = (pick & 16) ? "pw" : "";
    unzip.OnBadPassword = [](TUnZip*, int32_t, std::string& pw) {
      if (pw != "secret") pw = "secret";
    };
    // Keep each run small: entries that claim much output are left alone.
    unzip.OnStartUnZip = [](TUnZip* z, int32_t, std::string&, bool& skip) {
      skip = z->CurrentEntry().UncompressedSize > (1u << 20);
    };
    try {
      unzip.SetZipName("C:\\work\\a.zip");
      unzip.SetDestDir("C:\\work\\out");
      UnZip(unzip);
    } catch (const Exception&) {
    }
  }
  // Everything new must lie under the destination (or be the archive itself).
  const std::string out = sys::HostPath("C:\\work\\out");
  for (const std::string& f : MachineFiles())
    if (!gBefore.count(f) && f != archive && f.rfind(out, 0) != 0) {
      std::fprintf(stderr, "written outside the destination: %s\n", f.c_str());
      __builtin_trap();
    }
  // Another program may add to the temporary folder meanwhile: only a name that the
  // archive spells counts.
  for (const std::string& name : TempEntries())
    if (!gTempBefore.count(NameHash(name)) && Contains(data, size, name)) {
      std::fprintf(stderr, "written into the host's temporary folder: %s\n", name.c_str());
      __builtin_trap();
    }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(out, ec))
    fs::remove_all(e.path(), ec);
  return 0;
}
