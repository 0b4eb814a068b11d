// The builder's view of the maker's files: script paths to host paths, names in the
// code pages the setup uses, whole-file reads.
#include "Pack.h"

#include "platform/sys/FileSystem.h"
#include "platform/sys/HostNames.h"
#include "platform/sys/Machine.h"
#include "platform/sys/WideString.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace pack {

std::string FileNamePart(const std::string& path) {
  const size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ResolveScriptPath(const std::string& ansiValue, const std::string& fromDir) {
  if (!ansiValue.empty() && ansiValue[0] == '/') return sys::AnsiToHostName(ansiValue);
  const bool driveLetter = ansiValue.size() >= 2 && ansiValue[1] == ':' &&
                           std::isalpha(static_cast<unsigned char>(ansiValue[0]));
  const bool rooted = !ansiValue.empty() && ansiValue[0] == '\\';
  const std::string rel = driveLetter || rooted ? FileNamePart(ansiValue) : ansiValue;
  // Through the machine's own lookup, so names match without regard to case as the
  // maker's Windows tools saw them.
  return sys::HostPath(sys::WindowsPath(fromDir) + "\\" + rel);
}

std::string FoldName(const std::string& ansi) {
  return sys::FoldName(ansi);
}

bool ReadWholeFile(const std::string& hostPath, std::string& out) {
  std::FILE* f = std::fopen(hostPath.c_str(), "rb");
  if (!f) return false;
  // One read into a buffer the caller reuses: its pages are already touched.
  struct stat st;
  const size_t hint =
      ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  out.resize(hint);
  size_t got = hint > 0 ? std::fread(out.data(), 1, hint, f) : 0;
  out.resize(got);
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

namespace {

// A host path with its folder resolved: links and "." and ".." parts followed as the
// system follows them; the last part as written when it does not exist (yet). As given
// when even the folder cannot be resolved: the system could not pass through it either.
std::string ResolvedHostPath(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || !::realpath(folder.c_str(), buf)) return path;
  const std::string resolved = buf;
  return resolved == "/" ? "/" + name : resolved + "/" + name;
}

} // namespace

bool SameHostFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return ResolvedHostPath(a) == ResolvedHostPath(b);
}

bool AnsiToOem(const std::string& ansi, std::string& oem) {
  // The reader turns code page 437 into ANSI with this table; a name survives only
  // when each of its characters comes back as itself.
  static const auto inverse = [] {
    struct {
      int16_t Of[256];
    } t;
    for (int16_t& v : t.Of)
      v = -1;
    for (int b = 0; b < 256; ++b) {
      const uint8_t a = sys::Cp437ToAnsi(static_cast<uint8_t>(b));
      if (t.Of[a] < 0) t.Of[a] = static_cast<int16_t>(b);
    }
    return t;
  }();
  oem.clear();
  bool exact = true;
  for (const char ch : ansi) {
    const int16_t b = inverse.Of[static_cast<uint8_t>(ch)];
    if (b < 0 || sys::Cp437ToAnsi(static_cast<uint8_t>(b)) != static_cast<uint8_t>(ch)) {
      exact = false;
      oem += '_';
    } else {
      oem += static_cast<char>(b);
    }
  }
  return exact;
}

} // namespace pack
