/*
 * Provides the COM route to a shell link: a thread initialises COM, creates the object, sets a
 * path and saves it, or loads an existing .lnk. The object keeps the target's details in memory,
 * and the byte format is left to shelllink::Build and ParseTargetPath. Loading takes only the path
 * from the file and collects everything else again from the target as it is now.
 */
#include "platform/sys/ShellLink.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"
#include "platform/sys/ShellLinkObject.h"
#include "platform/sys/WideString.h"
#include "platform/sys/posix/ShellLinkFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace sys {
namespace {

// Counts nested CoInitialize calls per thread, so initialising one thread does not let another
// create objects.
thread_local int32_t comInitialised = 0;

// Converts to 100-nanosecond units since 1601. Zero seconds and 250 nanoseconds give
// 116444736000000002, the remainder below 100 being dropped.
uint64_t FileTime(const struct timespec& t) {
  constexpr uint64_t kEpochDifference = 11644473600ull; // 1601-01-01 to 1970-01-01
  return (static_cast<uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull +
         static_cast<uint64_t>(t.tv_nsec) / 100;
}

HRESULT FromErrno(int error) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
    return static_cast<HRESULT>(0x80070003u); // path not found
  case EACCES:
  case EPERM:
  case EROFS:
  case EISDIR:
    return static_cast<HRESULT>(0x80070005u); // access denied
  default:
    return E_FAIL;
  }
}

// The shell link object of the emulated machine: the link is kept in memory and
// written to (read from) a .lnk file.
class TShellLink final : public TShellLinkObject {
public:
  // A target that does not exist is no error: its times, size and attributes stay zero and the
  // result is still S_OK. Starting from a fresh record keeps details of an earlier target from
  // surviving.
  HRESULT SetPath(const char* file) override {
    if (file == nullptr) return E_INVALIDARG;
    FTarget = shelllink::TLinkTarget();
    FTarget.Path = file;
    struct stat st {};
    if (!FTarget.Path.empty() && stat(HostPath(FTarget.Path).c_str(), &st) == 0) {
      const uint32_t attributes = GetFileAttributesA(FTarget.Path);
      FTarget.Attributes = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
      FTarget.CreationTime = FileTime(st.st_ctim);
      FTarget.AccessTime = FileTime(st.st_atim);
      FTarget.WriteTime = FileTime(st.st_mtim);
      // Keeps only the low 32 bits, the width of the field in the link: 5 GiB is stored as 1 GiB.
      FTarget.FileSize = static_cast<uint32_t>(st.st_size);
    }
    if (FTarget.Path.size() >= 3 && FTarget.Path[1] == ':' && FTarget.Path[2] == '\\') {
      const std::string root = FTarget.Path.substr(0, 3);
      FTarget.DriveType = GetDriveTypeA(root);
      GetVolumeLabel(root, FTarget.VolumeLabel);
      // A stable serial number per drive of this machine.
      uint32_t serial = 0x811C9DC5u;
      // An FNV-1a hash over machine root and drive; upper-casing gives "c:\" and "C:\" the same
      // serial.
      for (char c : MachineRoot() + UpperCase(root))
        serial = (serial ^ uint8_t(c)) * 0x01000193u;
      FTarget.DriveSerial = serial;
    }
    return S_OK;
  }

  HRESULT GetPath(char* file, int32_t size) override {
    if (file == nullptr || size <= 0) return E_INVALIDARG;
    // The size includes the terminator, so a buffer of 4 receives "C:\" from "C:\a.txt".
    const size_t n = std::min(FTarget.Path.size(), static_cast<size_t>(size - 1));
    std::memcpy(file, FTarget.Path.data(), n);
    file[n] = 0;
    return FTarget.Path.empty() ? S_FALSE : S_OK;
  }

  HRESULT Save(const char16_t* fileName, bool remember) override {
    std::string name;
    if (fileName == nullptr) {
      if (FFileName.empty()) return E_INVALIDARG;
      name = FFileName;
    } else {
      name = OleStrToString(fileName);
    }
    const std::string data = shelllink::Build(FTarget);
    std::ofstream out(HostPath(name), std::ios::binary | std::ios::trunc);
    if (!out) return FromErrno(errno);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the buffer, so a write that fails only then is still caught by the check
    // below.
    out.close();
    if (!out) return E_FAIL;
    if (remember) FFileName = name;
    return S_OK;
  }

  HRESULT Load(const char16_t* fileName, uint32_t mode) override {
    if (fileName == nullptr) return E_INVALIDARG;
    const std::string name = OleStrToString(fileName);
    std::ifstream in(HostPath(name), std::ios::binary);
    if (!in) return FromErrno(errno);
    std::ostringstream s;
    s << in.rdbuf();
    std::string path;
    if (!shelllink::ParseTargetPath(s.str(), path)) return E_FAIL;
    // Reached only after a successful parse, so a damaged file leaves the current target and
    // remembered name untouched.
    SetPath(path.c_str());
    FFileName = name;
    return S_OK;
  }

private:
  ~TShellLink() override = default;
  shelllink::TLinkTarget FTarget;
  std::string FFileName;
};

} // namespace

HRESULT CoInitialize(void* reserved) {
  // S_FALSE marks a nested call; it still counts and needs its own CoUninitialize.
  return ++comInitialised == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (comInitialised > 0) --comInitialised;
}

HRESULT CoCreateInstance(const GUID& clsid, IUnknown* outer, uint32_t context, const GUID& iid,
                         void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (comInitialised == 0) return CO_E_NOTINITIALIZED;
  if (!(clsid == CLSID_ShellLink) || (context & CLSCTX_INPROC_SERVER) == 0)
    return REGDB_E_CLASSNOTREG;
  return TShellLinkObject::HandOut(new TShellLink(), iid, object);
}

} // namespace sys
