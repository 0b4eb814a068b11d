// Building the setup executable: the stub, padding to the setup's copy offset, the
// payload archive with the setup's record signatures, and the read-back check that
// loads the result the way the setup will.
#include "Pack.h"
#include "PackResources.h"
#include "PackSign.h"

#include "archive/UnZip.h"
#include "archive/ZipWriter.h"
#include "extract/ExtractRun.h"
#include "install/PayloadLayout.h"
#include "install/SetupScript.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Machine.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <sys/types.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The setup's record signatures.
constexpr TZipRecordSignatures kSetupSignatures = {
    PayloadLayout::CentralSignature, PayloadLayout::LocalSignature, PayloadLayout::EndSignature};

// Failures below are thrown as this type. BuildSetup catches its base Exception once, removes the
// partial output, prints the text and returns PACK_IO, so helpers need no error codes of their
// own.
TESSALY_EXCEPTION_CLASS(EPackError, Exception);

// A write-only TStream over a host file, buffered by stdio.
class THostWriteStream : public TStream {
public:
  // Opening truncates an existing file, so the caller must have ruled out that the path is an
  // input; BuildSetup does this with mustNotBeOutput before it creates one of these.
  explicit THostWriteStream(const std::string& host) : FHost(host) {
    FFile = std::fopen(host.c_str(), "wb");
    if (!FFile)
      throw EPackError(Format("cannot create %s: %s", host.c_str(), std::strerror(errno)));
  }
  // Reached with FFile still open when an exception unwinds. A failing fclose goes unreported
  // here, so a path that counts on the data must call Close() first.
  ~THostWriteStream() override {
    if (FFile) std::fclose(FFile);
  }
  // A copy would hold the same FILE pointer and close it a second time.
  THostWriteStream(const THostWriteStream&) = delete;
  THostWriteStream& operator=(const THostWriteStream&) = delete;
  int32_t Read(void*, int32_t) override { return 0; }
  // A short write throws instead of returning a smaller count. Since stdio buffers, a full disk
  // may show up only at a later write or in Close().
  int32_t Write(const void* buffer, int32_t count) override {
    const size_t n = std::fwrite(buffer, 1, static_cast<size_t>(count), FFile);
    if (n != static_cast<size_t>(count))
      throw EPackError(Format("cannot write %s: %s", FHost.c_str(), std::strerror(errno)));
    return count;
  }
  // 64-bit positions: the writer goes back to a large entry's header once its data is out.
  int64_t Seek(int64_t offset, int origin) override {
    // Offset 0 from the current place merely asks for the position, so fseeko is skipped and
    // ftello answers. Any other request moves first and gives -1 when that fails.
    const int whence = origin == soFromEnd ? SEEK_END : origin == soFromCurrent ? SEEK_CUR : SEEK_SET;
    if ((offset != 0 || origin != soFromCurrent) &&
        ::fseeko(FFile, static_cast<off_t>(offset), whence) != 0)
      return -1;
    return static_cast<int64_t>(::ftello(FFile));
  }
  // Flushes and closes, reporting an error from either step or one left by an earlier write.
  // fclose runs even if the flush failed, and FFile is cleared before the throw so that the
  // destructor doesn't close it again. No writes may follow.
  void Close() {
    const bool bad = std::fflush(FFile) != 0 || std::ferror(FFile);
    const bool closed = std::fclose(FFile) == 0;
    FFile = nullptr;
    if (bad || !closed)
      throw EPackError(Format("cannot write %s: %s", FHost.c_str(), std::strerror(errno)));
  }

private:
  std::string FHost;
  std::FILE* FFile = nullptr;
};

// Folder of the running program, without a trailing slash. readlink adds no terminating zero, so
// the string is built from the returned length; if the link can't be read, the current folder
// stands in.
std::string SelfDir() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.find_last_of('/'));
}

// stat follows symbolic links, so a link to a program counts as a file; a folder, a device or a
// missing path gives false.
bool IsRegularFile(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Where a target's program lies: beside the builder in the build tree (the native
// build), in the sibling cross builds, and in the installed layout.
std::vector<std::string> Candidates(const std::string& target, const std::string& program) {
  // The paths are tried in this order, so a build tree wins over an installed copy. With the
  // builder in /b/native/tools, the win32 stub is sought first at
  // /b/native/tools/../../mingw-i686/tools, that is /b/mingw-i686/tools. A target other than
  // "native" or "win32" is taken as 64-bit Windows, so callers pass just the three named targets.
  const std::string self = SelfDir();
  std::vector<std::string> c;
  if (target == "native") {
    c.push_back(self + "/" + program);
    c.push_back(self + "/../lib/tessaly/native/" + program);
  } else {
    const std::string tree = target == "win32" ? "mingw-i686" : "mingw-x86_64";
    c.push_back(self + "/../../" + tree + "/tools/" + program + ".exe");
    c.push_back(self + "/../lib/tessaly/" + target + "/" + program + ".exe");
  }
  return c;
}

// Returns the first candidate that is a regular file. The rejected paths are collected along the
// way so that the error can show where it looked.
std::string FindProgram(const std::string& target, const std::string& program, const char* what) {
  const std::vector<std::string> c = Candidates(target, program);
  std::string looked;
  for (const std::string& p : c) {
    if (IsRegularFile(p)) return p;
    looked += "\n  " + p;
  }
  throw EPackError(Format("no %s %s found; looked in:%s", target.c_str(), what, looked.c_str()));
}

// An unset or empty variable gives set = false, which is different from a valid 0. Text after the
// digits ("12abc"), a negative number or one out of range throws.
int64_t SourceDateEpoch(bool& set) {
  const char* v = std::getenv("SOURCE_DATE_EPOCH");
  set = v != nullptr && *v != '\0';
  if (!set) return 0;
  char* end = nullptr;
  // strtoll sets errno on overflow but doesn't clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long long t = std::strtoll(v, &end, 10);
  if (errno != 0 || *end != '\0' || t < 0)
    throw EPackError(Format("SOURCE_DATE_EPOCH '%s' is not a number of seconds", v));
  return t;
}

// A last-write time as a DOS date-time in local time, clamped to SOURCE_DATE_EPOCH when
// that is set and to the years DOS dates can hold.
uint32_t DosTime(time_t t) {
  bool set = false;
  const int64_t epoch = SourceDateEpoch(set);
  // Only later times are pulled back; a file older than the epoch keeps its own time. That makes
  // repeated builds agree even when files were freshly checked out.
  if (set && t > epoch) t = static_cast<time_t>(epoch);
  struct tm tm {};
  if (!::localtime_r(&t, &tm)) return (0u << 25) | (1u << 21) | (1u << 16);
  if (tm.tm_year < 80) return (1u << 21) | (1u << 16); // 1980-01-01 00:00:00
  // tm_year counts from 1900, and seven bits of years from 1980 end at 2107 (207 - 80 = 127).
  // Later times become the last one that fits, 2107-12-31 23:59:58.
  if (tm.tm_year > 207)
    return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
  // Year, month and day fill the high 16 bits, hour, minute and second the low 16. Seconds are
  // halved to fit five bits, so odd ones are lost: 2024-03-05 14:30:41 gives 44, 3, 5, 14, 30, 20,
  // packed as 0x586573D4.
  return (static_cast<uint32_t>(tm.tm_year - 80) << 25) |
         (static_cast<uint32_t>(tm.tm_mon + 1) << 21) | (static_cast<uint32_t>(tm.tm_mday) << 16) |
         (static_cast<uint32_t>(tm.tm_hour) << 11) | (static_cast<uint32_t>(tm.tm_min) << 5) |
         static_cast<uint32_t>(tm.tm_sec / 2);
}

// One entry to be packed. The order of these in BuildSetup's vector is the order in the archive
// and in the staging list, and Size feeds the limits and the progress total before any contents
// are read.
struct TSource {
  std::string Name;         // staged name, ANSI
  std::string HostPath;     // empty for generated content
  bool FromContent = false; // packed from Content (generated, or a file converted)
  std::string Content;
  time_t MTime = 0;
  uint32_t Attributes = sys::FILE_ATTRIBUTE_ARCHIVE;
  int64_t Size = 0;
};

// Needs a HostPath, so it must not be called for the generated script and list entries. For a
// converted file the time and attributes are right, but Size is that of the file on disk; the
// caller replaces it with the size of Content.
void Stat(TSource& s) {
  struct stat st;
  if (::stat(s.HostPath.c_str(), &st) != 0)
    throw EPackError(Format("cannot read %s: %s", s.HostPath.c_str(), std::strerror(errno)));
  s.MTime = st.st_mtim.tv_sec;
  s.Size = st.st_size;
  const uint32_t a = sys::GetFileAttributesA(sys::WindowsPath(s.HostPath));
  // Keeps the four attributes that make sense on the target machine and drops the rest, such as a
  // directory bit. If the query fails, the default archive attribute stays.
  if (a != sys::INVALID_FILE_ATTRIBUTES)
    s.Attributes = a & (sys::FILE_ATTRIBUTE_READONLY | sys::FILE_ATTRIBUTE_HIDDEN |
                        sys::FILE_ATTRIBUTE_SYSTEM | sys::FILE_ATTRIBUTE_ARCHIVE);
}

// Divides by 1024 until the value is below it or GiB is reached: 1536 gives "1.5 KiB", 2048 GiB
// stays "2048.0 GiB". Plain bytes are shown without a decimal.
std::string HumanBytes(double b) {
  const char* units[] = {"B", "KiB", "MiB", "GiB"};
  int u = 0;
  while (b >= 1024 && u < 3) {
    b /= 1024;
    ++u;
  }
  return u == 0 ? Format("%.0f %s", b, units[u]) : Format("%.1f %s", b, units[u]);
}

// A bar with the bytes per second on a terminal; nothing elsewhere.
class TPackProgress {
public:
  TPackProgress(bool shown, int64_t total) : FShown(shown), FTotal(total) {
    FStart = std::chrono::steady_clock::now();
  }
  // Takes the bytes finished so far, not an increment. Draws are at least 100 ms apart, except
  // that done == FTotal gets through so the bar can end at 100%.
  void Step(int64_t done, const std::string& name) {
    if (!FShown) return;
    const auto now = std::chrono::steady_clock::now();
    // A terminal redrawn thousands of times a second only slows the build down.
    if (done < FTotal && now - FLastDraw < std::chrono::milliseconds(100)) return;
    FLastDraw = now;
    const double secs = std::chrono::duration<double>(now - FStart).count();
    // An empty total counts as finished and avoids a division by zero. At 50% the bar has 50 * 30
    // / 100 = 15 filled places out of 30.
    const int percent = FTotal > 0 ? static_cast<int>(done * 100 / FTotal) : 100;
    const int width = 30, filled = percent * width / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    // Long names keep their end: three dots and the last 29 bytes make 32.
    std::string shown = name.size() > 32 ? "..." + name.substr(name.size() - 29) : name;
    const std::string line =
        Format("[%s] %3d%% %10s/s %s", bar.c_str(), percent,
               HumanBytes(secs > 0 ? static_cast<double>(done) / secs : 0).c_str(), shown.c_str());
    // The line is padded to the widest one drawn so far; otherwise a shorter name would leave the
    // tail of the previous one on the screen.
    std::fprintf(stderr, "\r%-*s", FWidth, line.c_str());
    FWidth = std::max(FWidth, static_cast<int>(line.size()));
    std::fflush(stderr);
  }
  void Clear() {
    // Overwrites the bar with blanks and returns to the line's start, so that the summary begins
    // on a clean line. FWidth is 0 if nothing was drawn, and then nothing is printed.
    if (FShown && FWidth > 0) std::fprintf(stderr, "\r%*s\r", FWidth, "");
    FWidth = 0;
  }

private:
  bool FShown;
  int64_t FTotal;
  int FWidth = 0;
  std::chrono::steady_clock::time_point FStart;
  std::chrono::steady_clock::time_point FLastDraw{};
};

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it loops until
// the buffer is full. It keeps no state of its own, which matters because the packing threads call
// it at the same time.
void FillRandom(uint8_t* out, size_t n) {
  while (n > 0) {
    const ssize_t got = ::getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EPackError(
          Format("no random bytes for the encryption headers: %s", std::strerror(errno)));
    }
    out += got;
    n -= static_cast<size_t>(got);
  }
}

// Reads the output back as the setup does: the file from the copy offset on, under the
// setup's signatures, directory by the local-header scan, every entry decoded and
// checked against its CRC. Throws naming what differs.
void ReadBack(const std::string& output, const std::string& shownOutput,
              const std::vector<TZipWrittenEntry>& written, const TPackOptions& o) {
  char tmpl[] = "/tmp/tessaly-pack.XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (!dir) throw EPackError(Format("cannot make a temporary folder: %s", std::strerror(errno)));
  const std::string copy = std::string(dir) + "/backup.zip";
  // Declared before the streams and the archive reader, so it is destroyed after them, when the
  // copy is no longer in use. The file goes first because rmdir removes only an empty folder.
  struct TCleanup {
    std::string Copy, Dir;
    ~TCleanup() {
      std::remove(Copy.c_str());
      ::rmdir(Dir.c_str());
    }
  } cleanup{copy, dir};
  {
    std::FILE* in = std::fopen(output.c_str(), "rb");
    if (!in || ::fseeko(in, static_cast<off_t>(PayloadLayout::CopyOffset), SEEK_SET) != 0) {
      if (in) std::fclose(in);
      throw EPackError(Format("cannot read %s back", shownOutput.c_str()));
    }
    THostWriteStream out(copy);
    std::vector<char> buf(1 << 20);
    // A signed setup's certificate table follows its payload; the setup stops before it.
    int64_t left = pack::PayloadEndOf(output) - PayloadLayout::CopyOffset;
    size_t n;
    while (left > 0 &&
           (n = std::fread(buf.data(), 1, std::min<size_t>(buf.size(), size_t(left)), in)) > 0) {
      out.WriteBuffer(buf.data(), static_cast<int32_t>(n));
      left -= static_cast<int64_t>(n);
    }
    std::fclose(in);
    // The copy must be flushed and closed before it is opened by name below.
    out.Close();
  }

  // Must come before ReadZip, whose scan would otherwise not look for the setup's own signatures.
  SetZipSignatures(kSetupSignatures.Central, kSetupSignatures.Local, kSetupSignatures.End);
  TUnZip zip;
  zip.DoProcessMessages = false;
  int32_t badCrc = 0, skipped = 0;
  zip.OnBadCRC = [&](TUnZip*, int32_t, int32_t, int32_t) { ++badCrc; };
  zip.OnSkippingFile = [&](TUnZip*, TSkipReason, const std::string&, int32_t, bool&) { ++skipped; };
  zip.SetZipName(sys::WindowsPath(copy));
  zip.ReadZip();
  if (zip.EntryList() == nullptr)
    throw EPackError(Format("%s: the setup would find no payload behind offset %lld",
                            shownOutput.c_str(),
                            static_cast<long long>(PayloadLayout::CopyOffset)));
  const int32_t found = zip.Count();
  for (int32_t i = 0; i < found; ++i) {
    const TZipHeaderInfo& h = zip.Entry(i);
    // Offsets in the copy count from its first byte, while the writer's count from the start of
    // the output, so CopyOffset is added before they are compared.
    const int64_t at = static_cast<int64_t>(h.LocalHeaderOffset) + PayloadLayout::CopyOffset;
    const TZipWrittenEntry* w =
        static_cast<size_t>(i) < written.size() ? &written[static_cast<size_t>(i)] : nullptr;
    // Two cases end here. An offset the writer never recorded means that stray bytes look like a
    // local header; a stub longer than CopyOffset has its tail in the copy, so they can lie there
    // too. A recorded offset at another index means the order differs. With headers written at A
    // and B, finding X, A, B fails at index 0 because X is unknown.
    if (!w || static_cast<uint64_t>(at) != w->LocalHeaderOffset) {
      bool known = false;
      for (const TZipWrittenEntry& e : written)
        known = known || e.LocalHeaderOffset == static_cast<uint64_t>(at);
      if (!known)
        throw EPackError(Format(
            "%s: false local header at offset %lld (0x%llX), %s: the setup "
            "would take it for an entry of its payload",
            shownOutput.c_str(), static_cast<long long>(at), static_cast<unsigned long long>(at),
            at < static_cast<int64_t>(written.front().LocalHeaderOffset) ? "inside the stub"
                                                                         : "inside the payload"));
      throw EPackError(Format("%s: the setup finds entry %d at offset %lld, not in the order "
                              "written",
                              shownOutput.c_str(), i, static_cast<long long>(at)));
    }
    const std::string name = h.Directory() + h.FileName();
    // Names were written in the OEM code page, so the written one is converted to ANSI before the
    // comparison.
    if (name != sys::OemToCharA(w->Name) || h.CRC32 != w->Crc32 ||
        h.CompressedSize != w->CompressedSize || h.UncompressedSize != w->UncompressedSize)
      throw EPackError(Format("%s: the entry at offset %lld reads back as '%s' (CRC %08X), not as "
                              "written",
                              shownOutput.c_str(), static_cast<long long>(at), name.c_str(),
                              h.CRC32));
  }
  // Surplus entries have already thrown in the loop, so what this catches is entries missing at
  // the end.
  if (static_cast<size_t>(found) != written.size())
    throw EPackError(Format("%s: the setup finds %d entries, %zu were written", shownOutput.c_str(),
                            found, written.size()));
  // The headers could be compared without the password, but decoding encrypted data needs it, so
  // it is set before the test run.
  if (o.HasPassword) zip.Password = o.Password;
  zip.DoAll = true;
  zip.FilesList().Add("*.*");
  const int32_t good = TestUnZip(zip);
  if (badCrc != 0 || skipped != 0 || good != found)
    throw EPackError(Format("%s: %d of %d entries do not decode to their CRC", shownOutput.c_str(),
                            found - good, found));
}

} // namespace

// Order matters here: names are checked and sizes limited before anything is written, then the
// temporary file is written, closed, signed, read back and renamed. The function reports an
// Exception by its return value instead of letting it out.
int BuildSetup(const TPackOptions& o, TPackPlan& plan) {
  const bool bar = !o.Quiet && ::isatty(2);
  // Empty means there is no temporary file to remove. It is set just before the file is created
  // and cleared once the rename has succeeded.
  std::string tmpOut;
  try {
    // The output, and the file written first in its place, must not be any of the inputs:
    // judged by what the names lead to, before anything is written.
    const std::string partOut = o.Output + ".part";
    // Both names are compared, since creating the ".part" file would destroy an input of that name
    // just as the rename would destroy one named like the output.
    auto mustNotBeOutput = [&](const std::string& input, const std::string& what) {
      if (pack::SameHostFile(o.Output, input))
        throw EPackError(Format("the output %s is one of the inputs (%s); choose another name",
                                o.Output.c_str(), what.c_str()));
      if (pack::SameHostFile(partOut, input))
        throw EPackError(Format("the output is first written as %s, which is one of the inputs "
                                "(%s); choose another name for the output",
                                partOut.c_str(), what.c_str()));
    };
    mustNotBeOutput(o.Script, "the script");
    for (const TPayloadFile& f : plan.Files)
      mustNotBeOutput(f.HostPath, f.What.empty() ? "a file of the script" : f.What);
    if (!o.PasswordFile.empty()) mustNotBeOutput(o.PasswordFile, "the password file");
    for (const auto& [input, what] : {std::pair{o.Icon, "the icon"}, {o.SignCert, "the certificate"},
                                      {o.SignKey, "the key"}, {o.SignPassFile, "the key's password"}})
      if (!input.empty()) mustNotBeOutput(input, what);

    // The stub and, when wanted, the uninstaller of the same target.
    const bool namedTarget = o.Stub == "win32" || o.Stub == "win64" || o.Stub == "native";
    // Anything other than the three target names is taken as the path of a stub.
    const std::string stubPath =
        namedTarget ? FindProgram(o.Stub, "tessaly-setup", "setup stub") : o.Stub;
    std::string stub;
    if (!pack::ReadWholeFile(stubPath, stub) || !IsRegularFile(stubPath))
      throw EPackError(Format("cannot read the stub %s", stubPath.c_str()));
    // The stub's path is known only now, but this still comes before the first write.
    mustNotBeOutput(stubPath, "the stub");
    // The setup executable's own name, version and icon in a Windows stub.
    pack::StampSetupResources(stub, o, plan);

    std::vector<TSource> sources;
    for (const TPayloadFile& f : plan.Files) {
      TSource s;
      s.Name = f.Name;
      s.HostPath = f.HostPath;
      s.FromContent = f.Converted;
      if (f.Converted) s.Content = f.Content;
      sources.push_back(std::move(s));
    }
    // A working copy, so that the line added for the uninstaller goes into the payload and leaves
    // the plan's script as written.
    std::string script = plan.ScriptBytes;
    std::string uninstallerPath;
    if (plan.WantsUninstaller && o.NoUninstaller && !o.Quiet)
      std::fprintf(stderr, "tessaly-pack: note: the script asks for an uninstall entry, which will "
                           "name tesswipe.exe in the Windows folder; --no-uninstaller leaves its "
                           "placing to you\n");
    if (plan.WantsUninstaller && !o.NoUninstaller) {
      if (!o.Uninstaller.empty()) {
        uninstallerPath = o.Uninstaller;
        if (!IsRegularFile(uninstallerPath))
          throw EPackError(Format("no uninstaller at %s", uninstallerPath.c_str()));
      } else if (namedTarget) {
        uninstallerPath = FindProgram(o.Stub, "tesswipe", "uninstaller");
      } else {
        // Without a named target the uninstaller is sought beside the stub. "stub.exe" gives ".",
        // "/s/stub.exe" gives "/s", and "/stub.exe" gives an empty folder, which still yields
        // "/tesswipe.exe".
        const std::string dir = stubPath.find('/') == std::string::npos
                                    ? std::string(".")
                                    : stubPath.substr(0, stubPath.find_last_of('/'));
        // The .exe is tried first, and the empty check keeps it from being replaced by the second
        // name.
        for (const char* n : {"/tesswipe.exe", "/tesswipe"})
          if (uninstallerPath.empty() && IsRegularFile(dir + n)) uninstallerPath = dir + n;
        if (uninstallerPath.empty())
          throw EPackError(Format("no uninstaller beside the stub; looked for %s/tesswipe.exe and "
                                  "%s/tesswipe (or give --uninstaller PATH, or --no-uninstaller)",
                                  dir.c_str(), dir.c_str()));
      }
      mustNotBeOutput(uninstallerPath, "the uninstaller");
      TSource s;
      s.Name = PayloadName::Uninstaller;
      s.HostPath = uninstallerPath;
      sources.push_back(std::move(s));
      // The engine places it from the script's file line; the uninstall entry points there.
      if (!script.empty() && script.back() != '\n' && script.back() != '\r') script += plan.LineEnd;
      // The line end put in above keeps this key from being glued to an unfinished last line. It
      // has to be added before the script entry takes its copy of the text.
      script += std::string(ScriptKey::WindowsFiles) + PayloadName::Uninstaller + plan.LineEnd;
      if (!o.Quiet)
        std::fprintf(stderr, "tessaly-pack: adding the uninstaller %s as %s%s\n",
                     uninstallerPath.c_str(), ScriptKey::WindowsFiles, PayloadName::Uninstaller);
    }
    // Runs before the script and list entries are added, because those have no host path to ask
    // about.
    for (TSource& s : sources) {
      Stat(s);
      if (s.FromContent) s.Size = static_cast<int64_t>(s.Content.size());
    }

    struct stat scriptSt;
    // Both generated entries carry the script's own time, so an unchanged script gives the same
    // entry time in each build; the clock is used only if the script's status can't be read.
    const time_t scriptTime =
        ::stat(o.Script.c_str(), &scriptSt) == 0 ? scriptSt.st_mtim.tv_sec : std::time(nullptr);
    TSource scriptEntry;
    scriptEntry.Name = PayloadName::Script;
    scriptEntry.FromContent = true;
    scriptEntry.Content = script;
    scriptEntry.MTime = scriptTime;
    scriptEntry.Size = static_cast<int64_t>(script.size());
    sources.push_back(scriptEntry);
    // Built once all other entries are in place, in archive order, and then naming itself last. A
    // payload with just a.txt lists a.txt, the script and the list. Lines end in CR LF whatever
    // the script uses.
    std::string list;
    for (const TSource& s : sources)
      list += s.Name + "\r\n";
    list += std::string(PayloadName::StagingList) + "\r\n";
    TSource listEntry;
    listEntry.Name = PayloadName::StagingList;
    listEntry.FromContent = true;
    listEntry.Content = list;
    listEntry.MTime = scriptTime;
    listEntry.Size = static_cast<int64_t>(list.size());
    sources.push_back(listEntry);

    // Includes the generated script and list; the limit, the progress bar and the final ratio all
    // rest on it.
    int64_t total = 0;
    for (const TSource& s : sources)
      total += s.Size;
    // The lint counts the same; a plan made otherwise is stopped here, before any packing.
    if (sources.size() > pack::MaxPayloadEntries())
      throw EPackError(Format("%zu entries are more than the payload can hold (%zu)",
                              sources.size(), pack::MaxPayloadEntries()));
    // Sizes from the files' status, before any of them is read.
    for (const TSource& s : sources)
      if (s.Size > pack::MaxPayloadBytes())
        throw EPackError(Format("%s has %lld bytes, more than the payload can hold (%lld)",
                                s.HostPath.empty() ? s.Name.c_str() : s.HostPath.c_str(),
                                static_cast<long long>(s.Size),
                                static_cast<long long>(pack::MaxPayloadBytes())));
    if (total > pack::MaxPayloadBytes())
      throw EPackError(Format("the files come to %lld bytes, more than the payload can hold "
                              "(%lld)",
                              static_cast<long long>(total),
                              static_cast<long long>(pack::MaxPayloadBytes())));

    // Written beside the output and renamed into place once it has passed the check, so
    // a failed build leaves an earlier output as it was.
    tmpOut = partOut;
    THostWriteStream out(tmpOut);
    out.WriteBuffer(stub.data(), static_cast<int32_t>(stub.size()));
    const int64_t stubSize = static_cast<int64_t>(stub.size());
    if (stubSize < PayloadLayout::CopyOffset) {
      // Zero bytes fill the gap up to the place where the setup starts reading: with an offset of
      // 1000, a stub of 900 bytes would get 100. A longer stub gets none, and the payload follows
      // it directly.
      const std::string pad(static_cast<size_t>(PayloadLayout::CopyOffset - stubSize), '\0');
      out.WriteBuffer(pad.data(), static_cast<int32_t>(pad.size()));
    }
    // Given the payload's start, the writer records offsets from the beginning of the output, as
    // ReadBack expects.
    TZipWriter writer(out, kSetupSignatures, std::max(stubSize, PayloadLayout::CopyOffset));
    // Entries are packed side by side, a batch at a time, each thread with its own
    // compressor, and written in order; the slots keep their buffers between batches.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    using TCompressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;
    // A libdeflate compressor must not be used by two threads at once, hence one per thread. At
    // level 0 the vector stays empty and deflaterOf returns an empty function.
    std::vector<TCompressor> compressors;
    for (unsigned t = 0; o.Level > 0 && t < threads; ++t) {
      compressors.emplace_back(libdeflate_alloc_compressor(o.Level), libdeflate_free_compressor);
      if (!compressors.back()) throw EPackError("cannot set up the Deflate compressor");
    }
    auto deflaterOf = [&](unsigned t) -> TZipDeflater {
      if (compressors.empty()) return {};
      // The function holds a bare pointer, valid because the vector owns the compressor and isn't
      // changed after the loop above. libdeflate returns 0 when the result doesn't fit in cap.
      return [c = compressors[t].get()](const uint8_t* in, size_t n, uint8_t* dst, size_t cap) {
        return libdeflate_deflate_compress(c, in, n, dst, cap);
      };
    };
    // Source points into the sources vector, which must therefore not grow from here on.
    struct TSlot {
      const TSource* Source = nullptr;
      std::string Data;
      TZipPackedEntry Packed;
    };
    constexpr size_t kSlots = 64;
    // Tested before a file is added, so the last one may go past it. Forty files of exactly 1 MiB
    // make one batch of 32 and one of 8.
    constexpr int64_t kBatchBytes = 32 << 20;
    // Files up to this size are read whole and packed side by side; larger ones in chunks.
    constexpr int64_t kWholeFileBytes = 1 << 20;
    std::vector<TSlot> slots(kSlots);
    TPackProgress progress(bar, total);
    int64_t done = 0;
    // The body advances next itself. A first entry that isn't streamed always satisfies the batch
    // loop's conditions, so each pass takes at least one entry.
    for (size_t next = 0; next < sources.size();) {
      size_t used = 0;
      int64_t batchBytes = 0;
      // A large file goes alone, in chunks, never whole in memory.
      if (!sources[next].FromContent && sources[next].Size > kWholeFileBytes) {
        const TSource& big = sources[next++];
        pack::TStreamedFile f;
        pack::AnsiToOem(big.Name, f.OemName);
        f.HostPath = big.HostPath;
        f.Size = static_cast<uint64_t>(big.Size);
        f.DosTime = DosTime(big.MTime);
        f.Attributes = big.Attributes;
        // The callback's count starts at 0 for this file, so the bytes of earlier entries are
        // added to it.
        const int64_t before = done;
        pack::WriteStreamedEntry(writer, f, o.Level, threads,
                                 o.HasPassword ? o.Password : std::string(), FillRandom,
                                 [&](uint64_t n) {
                                   progress.Step(before + static_cast<int64_t>(n),
                                                 pack::AnsiToUtf8(big.Name));
                                 });
        done = before + big.Size;
        continue;
      }
      // Stops at the next large file instead of skipping past it, which keeps the archive in the
      // order of the staging list.
      while (next < sources.size() && used < kSlots && (used == 0 || batchBytes < kBatchBytes) &&
             (sources[next].FromContent || sources[next].Size <= kWholeFileBytes)) {
        TSlot& slot = slots[used++];
        slot.Source = &sources[next++];
        if (!slot.Source->FromContent) {
          if (!pack::ReadWholeFile(slot.Source->HostPath, slot.Data))
            throw EPackError(Format("cannot read %s", slot.Source->HostPath.c_str()));
        } else {
          slot.Data = slot.Source->Content;
        }
        batchBytes += static_cast<int64_t>(slot.Data.size());
      }
      // Hands out slot indexes: fetch_add gives each index to one thread, so slots need no lock.
      // Which thread packs which slot is left to chance, but the order of writing isn't.
      std::atomic<size_t> take{0};
      std::string failure;
      std::mutex failureLock;
      auto work = [&](unsigned t) {
        const TZipDeflater deflater = deflaterOf(t);
        for (size_t i; (i = take.fetch_add(1)) < used;) {
          TSlot& slot = slots[i];
          try {
            slot.Packed.Pack(reinterpret_cast<const uint8_t*>(slot.Data.data()), slot.Data.size(),
                             deflater, o.Level >= 8, o.HasPassword ? o.Password : std::string(),
                             FillRandom);
          } catch (const Exception& e) {
            // An exception leaving a helper thread would end the program, so its text is kept and
            // thrown again after the join. The first failure wins, and the remaining slots are
            // still worked off.
            const std::lock_guard<std::mutex> hold(failureLock);
            if (failure.empty()) failure = slot.Source->Name + ": " + e.Message();
          }
        }
      };
      std::vector<std::thread> helpers;
      // No more threads than slots. With 8 threads and 3 entries, two helpers start and the
      // calling thread works as number 0.
      const unsigned n = std::min<unsigned>(threads, static_cast<unsigned>(used));
      for (unsigned t = 1; t < n; ++t)
        helpers.emplace_back(work, t);
      work(0);
      // After this no thread touches failure or the slots, so both can be read without the lock.
      for (std::thread& h : helpers)
        h.join();
      if (!failure.empty()) throw EPackError(failure);
      // Writing is done by this thread alone and in slot order; ReadBack rejects any other order.
      for (size_t i = 0; i < used; ++i) {
        const TSlot& slot = slots[i];
        std::string oem;
        pack::AnsiToOem(slot.Source->Name, oem);
        writer.Write(oem, slot.Packed, DosTime(slot.Source->MTime), slot.Source->Attributes);
        done += static_cast<int64_t>(slot.Data.size());
        progress.Step(done, pack::AnsiToUtf8(slot.Source->Name));
      }
    }
    writer.Finish();
    // Signing and the check open the file by name, so buffered bytes must have reached it first.
    out.Close();
    progress.Clear();
    if (pack::WantsSigning(o)) pack::SignSetup(tmpOut, o, plan);
    const int64_t archiveBytes = writer.Position() - std::max(stubSize, PayloadLayout::CopyOffset);

    // Comes after signing, so the finished file is what gets judged. Messages name the final
    // output, since the temporary file is gone by the time they are read.
    ReadBack(tmpOut, o.Output, writer.Entries(), o);

    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of "ELF" is one.
    const bool native = stub.size() >= 4 && stub.compare(0, 4,
                                                         "\x7F"
                                                         "ELF") == 0;
    // fopen creates files without execute permission. Setting it before the rename means the
    // output appears under its name already executable.
    if (native) ::chmod(tmpOut.c_str(), 0755);
    if (std::rename(tmpOut.c_str(), o.Output.c_str()) != 0)
      throw EPackError(Format("cannot write %s: %s", o.Output.c_str(), std::strerror(errno)));
    // The temporary name no longer exists, so the handler below has nothing to remove.
    tmpOut.clear();

    if (!o.Quiet) {
      // The count and the total include the script and the staging list. The ratio sets the
      // archive with its headers against the input sizes, so small files can come out above 100%.
      std::printf("%zu files, %s -> %s (%.1f%%)\n", writer.Entries().size(),
                  HumanBytes(static_cast<double>(total)).c_str(),
                  HumanBytes(static_cast<double>(archiveBytes)).c_str(),
                  total > 0 ? 100.0 * static_cast<double>(archiveBytes) / static_cast<double>(total)
                            : 100.0);
      const std::string padded =
          stubSize < PayloadLayout::CopyOffset
              ? Format(", padded to %lld bytes", static_cast<long long>(PayloadLayout::CopyOffset))
              : std::string();
      std::printf("stub   %s (%s%s)\n", stubPath.c_str(),
                  HumanBytes(static_cast<double>(stubSize)).c_str(), padded.c_str());
      std::printf("output %s (%lld bytes)\n", o.Output.c_str(),
                  static_cast<long long>(writer.Position()));
    }
    return PACK_OK;
  } catch (const Exception& e) {
    // The stream was declared inside the try block, so it has been closed by the time the partial
    // file is removed.
    if (!tmpOut.empty()) std::remove(tmpOut.c_str());
    std::fprintf(stderr, "tessaly-pack: %s\n", pack::AnsiToUtf8(e.Message()).c_str());
    return PACK_IO;
  }
}
