// tzip's entry: parses the command line and runs the chosen command.
#include "Console.h"
#include "Tzip.h"

#include "platform/sys/Machine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kUsage =
    "usage: tzip -l|-v [--sort MODE] [--signatures C,L,E] ARCHIVE\n"
    "       tzip -t [-q] [-P PASSWORD] [--signatures C,L,E] ARCHIVE\n"
    "       tzip [-d DIR] [-o | -n] [-j] [-q] [-P PASSWORD] [--signatures C,L,E] ARCHIVE "
    "[PATTERN...]\n"
    "  -l          list the entries: sizes, method, ratio, date, CRC-32, attributes, name\n"
    "  -v          list verbosely: also versions, flags, offsets and comments\n"
    "  -t          test the entries\n"
    "  -d DIR      extract into DIR (default: the current folder)\n"
    "  -o          replace existing files without asking\n"
    "  -n          never replace existing files\n"
    "  -j          put every file straight into DIR (no folders)\n"
    "  -q          quiet: no line for each good file (problems are still reported)\n"
    "  -P PASSWORD password for encrypted entries\n"
    "  --sort MODE name|filename|dir|date|csize|usize|rate (listing order)\n"
    "  --signatures C,L,E   central, local and end record signatures, decimal or 0x-hex;\n"
    "                       0 keeps the standard one\n";

// Thrown by Parse and its helpers and caught in main, which prints Text after "tzip: ", follows it
// with the usage and exits with TZIP_USAGE.
struct TUsageError {
  std::string Text;
};

// The match is exact and case-sensitive; on failure mode keeps its old value.
bool ParseSortMode(const std::string& text, TZipSortMode& mode) {
  static const struct {
    const char* Name;
    TZipSortMode Mode;
  } kModes[] = {{"name", ByName},
                {"filename", ByFileName},
                {"dir", ByDirectoryName},
                {"date", ByDate},
                {"csize", ByCompressedSize},
                {"usize", ByUnCompressedSize},
                {"rate", ByRate},
                {"none", ByNone}};
  for (const auto& m : kModes)
    if (text == m.Name) {
      mode = m.Mode;
      return true;
    }
  return false;
}

// Accepts 0 to 0xFFFFFFFF in decimal or 0x-hex and writes value only on success. A leading zero
// does not mean octal: "010" gives 10, "0x10" gives 16.
bool ParseNumber(const std::string& text, uint32_t& value) {
  if (text.empty()) return false;
  // A bare "0x" is too short to count as hex, so it is read as decimal, stops at the x and is
  // refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  // strtoull accepts a sign and wraps negatives: "-18446744073709551615" would come back as 1 and
  // pass the range check below.
  if (*digits == '\0' || *digits == '-' || *digits == '+') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but never clears it, so a stale value would reject a good
  // number.
  errno = 0;
  const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

// Cuts at the first two commas and leaves everything after them as the third part, so a fourth
// number fails in ParseNumber on its comma. "0,0x10,5" gives {0, 16, 5}. Elements before a bad
// part are already written when it throws.
void ParseSignatures(const std::string& text, uint32_t out[3]) {
  std::string rest = text;
  for (int i = 0; i < 3; ++i) {
    const size_t comma = rest.find(',');
    const std::string part = i < 2 ? rest.substr(0, comma) : rest;
    // The comma test must come before the cut below: npos + 1 is 0, so "1,2" would keep its "2"
    // and be read as 1,2,2.
    if ((i < 2 && comma == std::string::npos) || !ParseNumber(part, out[i]))
      throw TUsageError{"--signatures wants three numbers C,L,E, not '" + text + "'"};
    if (i < 2) rest = rest.substr(comma + 1);
  }
}

// Walks the arguments once, left to right, and checks combinations only after the loop, so options
// may also follow the archive. A malformed option throws even if help was already seen.
TzipOptions Parse(int argc, char** argv, bool& help) {
  TzipOptions o;
  bool list = false, verbose = false, test = false;
  bool haveArchive = false, optionsEnded = false;
  // Advances the caller's loop index so that the value is not parsed again as an argument. The
  // next argument is taken whatever it looks like: "-d -q" names a folder "-q".
  auto value = [&](int& i, const char* name) -> std::string {
    if (i + 1 >= argc) throw TUsageError{std::string(name) + " needs a value"};
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (a == "-h" || a == "--help")) {
      help = true;
    } else if (!optionsEnded && (a == "--sort" || a.rfind("--sort=", 0) == 0)) {
      const std::string v = a == "--sort" ? value(i, "--sort") : a.substr(7);
      if (!ParseSortMode(v, o.Sort)) throw TUsageError{"unknown sort mode '" + v + "'"};
    } else if (!optionsEnded && (a == "--signatures" || a.rfind("--signatures=", 0) == 0)) {
      ParseSignatures(a == "--signatures" ? value(i, "--signatures") : a.substr(13), o.Signatures);
    } else if (!optionsEnded && a.size() > 1 && a[0] == '-' && a[1] != '-') {
      // Letters can be clustered: "-qdout" sets Quiet, then takes "out" as the folder, while "-qd
      // out" takes it from the next argument.
      for (size_t k = 1; k < a.size(); ++k) {
        const char c = a[k];
        if (c == 'd' || c == 'P') {
          const std::string v =
              k + 1 < a.size() ? a.substr(k + 1) : value(i, c == 'd' ? "-d" : "-P");
          if (c == 'd') {
            o.DestDir = sys::WindowsPath(v);
            o.DestDirArg = v;
          }
          else {
            o.Password = v;
            o.HasPassword = true;
          }
          // The rest of the cluster was the value, so its characters must not be read as options.
          break;
        }
        switch (c) {
        case 'l':
          list = true;
          break;
        case 'v':
          verbose = true;
          break;
        case 't':
          test = true;
          break;
        case 'o':
          o.Overwrite = true;
          break;
        case 'n':
          o.NeverOverwrite = true;
          break;
        case 'j':
          o.JunkPaths = true;
          break;
        case 'q':
          o.Quiet = true;
          break;
        default:
          throw TUsageError{std::string("unknown option -") + c};
        }
      }
    } else if (!optionsEnded && a.rfind("--", 0) == 0) {
      throw TUsageError{"unknown option " + a};
    } else if (!haveArchive) {
      o.Archive = sys::WindowsPath(a);
      o.ArchiveArg = a;
      haveArchive = true;
    } else {
      o.Patterns.push_back(a);
    }
  }
  // Returns before the checks below, so help needs no archive.
  if (help) return o;
  // The flags add up as 0 or 1 each, so repeating "-l" is allowed.
  if (list + verbose + test > 1) throw TUsageError{"-l, -v and -t exclude each other"};
  if (o.Overwrite && o.NeverOverwrite) throw TUsageError{"-o and -n exclude each other"};
  if (!haveArchive) throw TUsageError{"no archive named"};
  o.Command = list      ? TzipCommand::List
              : verbose ? TzipCommand::Verbose
              : test    ? TzipCommand::Test
                        : TzipCommand::Extract;
  if ((list || verbose) && !o.Patterns.empty()) throw TUsageError{"listing takes no patterns"};
  return o;
}

} // namespace

std::string ShownArchive(const TzipOptions& Options) {
  return Options.ArchiveArg.empty() ? AnsiToUtf8(Options.Archive) : Options.ArchiveArg;
}

// Works in two passes through markers, so that Shown escapes the message but not the names the
// user typed.
std::string UserMessage(const TzipOptions& Options, const std::string& Message) {
  std::string text = Message;
  auto replace = [&text](const std::string& spelled, const std::string& typed) {
    if (spelled.empty() || typed.empty() || spelled == typed) return;
    // Resumes after the inserted text; otherwise a typed name containing the spelled one would be
    // replaced again without end.
    for (size_t at = text.find(spelled); at != std::string::npos;
         at = text.find(spelled, at + typed.size())) {
      text.replace(at, spelled.size(), typed);
    }
  };
  // Typed text may hold any bytes: escape the rest first, then put the typed names in.
  const std::string archive = "\x01" "archive" "\x01", dest = "\x01" "dest" "\x01";
  // The marker literals are split because the a and d after \x01 are hex digits and would join the
  // escape.
  replace(Options.Archive, archive);
  replace(Options.DestDir, dest);
  text = Shown(text);
  // Shown has also processed the markers, so they are searched for in the form it gives them.
  replace(Shown(archive), ShownArchive(Options));
  replace(Shown(dest), Options.DestDirArg);
  return text;
}

// Parsing finishes before any command runs, and the command's return value becomes the exit
// status. Requested help goes to stdout with TZIP_OK, whereas usage errors go to stderr.
int main(int argc, char** argv) {
  TzipOptions options;
  bool help = false;
  try {
    options = Parse(argc, argv, help);
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "tzip: %s\n%s", e.Text.c_str(), kUsage);
    return TZIP_USAGE;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return TZIP_OK;
  }
  switch (options.Command) {
  case TzipCommand::List:
  case TzipCommand::Verbose:
    return RunList(options);
  case TzipCommand::Test:
    return RunTest(options);
  case TzipCommand::Extract:
  default:
    return RunExtract(options);
  }
}
