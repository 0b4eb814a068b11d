/*
 * Checks the signing options, runs osslsigncode on a finished setup and finds where the payload
 * ends in a setup file, signed or not. SigningProblem belongs before the build and SignSetup after
 * it; both look the tool up through FindSigner, so the PATH is searched again when signing starts.
 * The tool writes to a sibling file, which is renamed over the setup only after exit status 0, so
 * a failed run leaves the unsigned setup in place. PayloadEndOf only reads and needs no tool.
 */
#include "PackSign.h"

#include "install/PayloadLayout.h"
#include "install/SetupScript.h"
#include "platform/sys/PeImage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace pack {

namespace {

// A link to a regular file passes, since stat follows it; a folder is refused even when access
// would grant it.
bool Readable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

class THostFileSource : public sys::pe::TByteSource {
public:
  explicit THostFileSource(int fd) : FFd(fd) {
    struct stat st {};
    // When fstat fails the size stays 0, and ReadAt then refuses every read of a byte or more.
    if (::fstat(fd, &st) == 0) FSize = static_cast<uint64_t>(st.st_size);
  }
  uint64_t Size() override { return FSize; }
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count) override {
    // Written as a subtraction so that offset + count cannot wrap: with 100 bytes, offset 90 takes
    // a count of 10 and refuses 11.
    if (offset > FSize || count > FSize - offset) return false;
    auto* p = static_cast<char*>(buffer);
    while (count > 0) {
      // pread may deliver less than asked, so the loop goes on from where it stopped; 0 means the
      // file has shrunk since its size was taken.
      const ssize_t n = ::pread(FFd, p, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n, offset += static_cast<uint64_t>(n), count -= static_cast<uint32_t>(n);
    }
    return true;
  }

private:
  int FFd;
  uint64_t FSize = 0;
};

} // namespace

std::string FindSigner() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t at = 0;
  // The bound is inclusive so that an empty last entry counts, an empty entry being the current
  // folder: "/usr/bin:" has 9 characters, the second round starts at 9 and tries ".". An unset
  // PATH likewise gives one round on ".".
  while (at <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = end == at ? "." : dirs.substr(at, end - at);
    const std::string candidate = dir + "/osslsigncode";
    if (::access(candidate.c_str(), X_OK) == 0 && Readable(candidate)) return candidate;
    at = end + 1;
  }
  return std::string();
}

std::string SigningProblem(const TPackOptions& o) {
  if (!WantsSigning(o)) {
    if (!o.SignPassFile.empty() || !o.TimestampUrl.empty())
      return "--sign-pass-file and --timestamp go with --sign-cert and --sign-key";
    return std::string();
  }
  if (o.SignCert.empty() || o.SignKey.empty())
    return "signing needs both --sign-cert FILE and --sign-key FILE";
  for (const std::string* f : {&o.SignCert, &o.SignKey, &o.SignPassFile})
    if (!f->empty() && !Readable(*f)) return "cannot read " + *f;
  if (FindSigner().empty())
    return "signing needs osslsigncode, which is not on the PATH (Debian: apt-get install "
           "osslsigncode); nothing was built";
  return std::string();
}

void SignSetup(const std::string& file, const TPackOptions& o, const TPackPlan& plan) {
  const std::string signer = FindSigner();
  if (signer.empty()) throw Exception("osslsigncode is not on the PATH; the setup is not signed");
  TSetupSettings settings;
  settings.ScriptLines.SetText(plan.ScriptBytes);
  // The settings only supply the name and address shown in the prompt, so a script error does not
  // stop the signing; a text left empty just drops its option.
  try {
    ApplyScriptLines(settings);
  } catch (const Exception&) {
  }
  const std::string signedFile = file + ".signed";
  std::vector<std::string> args = {signer,   "sign",     "-h",   "sha256",
                                   "-certs", o.SignCert, "-key", o.SignKey};
  if (!o.SignPassFile.empty()) args.insert(args.end(), {"-readpass", o.SignPassFile});
  // What Windows shows in its prompt beside the publisher: the product and its address.
  if (!settings.AppName.empty()) args.insert(args.end(), {"-n", AnsiToUtf8(settings.AppName)});
  if (!settings.CompanyUrl.empty())
    args.insert(args.end(), {"-i", AnsiToUtf8(settings.CompanyUrl)});
  if (!o.TimestampUrl.empty()) args.insert(args.end(), {"-ts", o.TimestampUrl});
  args.insert(args.end(), {"-in", file, "-out", signedFile});
  // argv points into the strings of args, so args must not grow or change from here until the
  // spawn.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  // A leftover of an earlier run goes first, so that the file renamed below can only come from
  // this one.
  std::remove(signedFile.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Its success line stays off our output; its complaints reach the maker.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // No shell is involved, so blanks and quotes in file names need no escaping. The error comes
  // back as the result, not in errno.
  const int spawned = posix_spawn(&pid, signer.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw Exception(Format("cannot start %s: %s", signer.c_str(), std::strerror(spawned)));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::remove(signedFile.c_str());
    throw Exception(Format("osslsigncode could not sign the setup (%s %d); its messages are above",
                           WIFEXITED(status) ? "exit status" : "signal",
                           WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)));
  }
  if (std::rename(signedFile.c_str(), file.c_str()) != 0) {
    // Saved first, because remove may overwrite errno.
    const int e = errno;
    std::remove(signedFile.c_str());
    throw Exception(Format("cannot write %s: %s", file.c_str(), std::strerror(e)));
  }
}

int64_t PayloadEndOf(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  // The source borrows the descriptor without closing it, so the close below has to follow the
  // last read.
  THostFileSource source(fd);
  const uint64_t end =
      sys::pe::AppendedDataEnd(source, static_cast<uint64_t>(PayloadLayout::CopyOffset));
  ::close(fd);
  return static_cast<int64_t>(end);
}

} // namespace pack
