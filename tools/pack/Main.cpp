// tessaly-pack's entry: the command line, the lint report, then the build.
#include "Pack.h"
#include "PackSign.h"

#include "install/SetupScript.h"
#include "platform/sys/SysUtils.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Turns the command line into pack options, checks the script and, when nothing stands in the way,
// hands both to the build. Parse either returns a consistent set of options or throws a
// TUsageError, which main prints together with this text. After that main goes through lint, the
// signing check and BuildSetup in that order, and the first stage that fails decides the exit
// status. The plan made by the lint step is the same one the build uses, so the script is linted
// once per run.
const char* const kUsage =
    "usage: tessaly-pack [options] SCRIPT -o OUTPUT   build a setup\n"
    "       tessaly-pack --lint SCRIPT                 only check the script\n"
    "  --from DIR          folder the script's paths count from (default: the script's)\n"
    "  --stub TARGET       win32 (default), win64, native, or the path of a stub\n"
    "  --uninstaller PATH  the uninstaller to add (default: the stub target's own)\n"
    "  --no-uninstaller    never add the uninstaller\n"
    "  --level N           Deflate level 0-12 (default 9; 0 stores)\n"
    "  --password PW       encrypt every entry with the traditional zip scheme\n"
    "  --password-file F   the same, the password being F's first line (not shown to\n"
    "                      other users the way a command line is)\n"
    "  --icon FILE.ico     the setup executable's icon (default: the script's\n"
    "                      Application Icon= when it is an .ico; else the stub's own)\n"
    "  --sign-cert FILE    sign the setup (Authenticode, through osslsigncode) with this\n"
    "  --sign-key FILE       certificate and this private key; the key's password, if\n"
    "  --sign-pass-file F    any, is F's first line; --timestamp URL has the signature\n"
    "  --timestamp URL       time-stamped by that RFC 3161 server\n"
    "  --werror            warnings stop the build too\n"
    "  -q                  no progress and no summary\n"
    "OUTPUT is written as OUTPUT.part, then renamed; neither may be the script, a file the\n"
    "script names, the stub, the uninstaller or the password file (status 2, nothing written)\n"
    "exit status: 0 built (or lint clean), 1 lint errors, 2 input or output error, 3 bad usage\n";

// Carries the message from Parse to main, which adds the program's name and the usage text and
// ends with PACK_USAGE.
struct TUsageError {
  std::string Text;
};

// Reads the arguments from left to right, then checks the rules that span several options. An
// option given twice keeps its last value, while a second script is an error. Help does not end
// the loop, so a bad option after it is still reported as a usage error.
TPackOptions Parse(int argc, char** argv, bool& help) {
  TPackOptions o;
  bool haveScript = false, haveOutput = false;
  // Gives an option's value in either spelling: "--level=5" yields "5" from the argument itself,
  // while "--level 5" takes the next argument and moves i past it, which is why i is a reference.
  // An empty value after "=" is returned as it is; options that cannot accept one check for it
  // themselves.
  auto value = [&](int& i, const std::string& a, const char* name) -> std::string {
    const std::string eq = std::string(name) + "=";
    if (a.rfind(eq, 0) == 0) return a.substr(eq.size());
    if (i + 1 >= argc) throw TUsageError{std::string(name) + " needs a value"};
    return argv[++i];
  };
  // Matches the bare name or the name followed by "=", not just any longer word, so
  // "--password-file=F" is not taken for "--password".
  auto is = [](const std::string& a, const char* name) {
    return a == name || a.rfind(std::string(name) + "=", 0) == 0;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      help = true;
    } else if (a == "--lint") {
      o.LintOnly = true;
    } else if (a == "-o" || is(a, "--output")) {
      // The short form has no "=" spelling: "-o=x" matches nothing here and ends up as an unknown
      // option.
      o.Output = a == "-o" ? value(i, "-o", "-o") : value(i, a, "--output");
      haveOutput = true;
    } else if (is(a, "--from")) {
      o.From = value(i, a, "--from");
    } else if (is(a, "--stub")) {
      o.Stub = value(i, a, "--stub");
      if (o.Stub.empty()) throw TUsageError{"--stub needs a target or a path"};
    } else if (is(a, "--uninstaller")) {
      o.Uninstaller = value(i, a, "--uninstaller");
    } else if (a == "--no-uninstaller") {
      o.NoUninstaller = true;
    } else if (is(a, "--level")) {
      const std::string v = value(i, a, "--level");
      int32_t n = -1;
      // The digits-only test comes first and keeps out signs and blanks, so "-1" fails there and n
      // needs no lower bound afterwards. "12" passes, and "13" is stopped by the last condition.
      if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos ||
          !TryStrToInt(v, n) || n > 12)
        throw TUsageError{"--level wants a number from 0 to 12, not '" + v + "'"};
      o.Level = n;
    } else if (is(a, "--password")) {
      o.Password = value(i, a, "--password");
      o.HasPassword = true;
      if (o.Password.empty()) throw TUsageError{"--password needs a non-empty password"};
    } else if (is(a, "--password-file")) {
      const std::string file = value(i, a, "--password-file");
      o.PasswordFile = file;
      std::string text;
      if (!pack::ReadWholeFile(file, text))
        throw TUsageError{"cannot read the password file " + file};
      // Only the first line counts, and either line-end character closes it. Without one, end is
      // npos and substr takes the whole text.
      const size_t end = text.find_first_of("\r\n");
      o.Password = text.substr(0, end);
      o.HasPassword = true;
      if (o.Password.empty())
        throw TUsageError{"the password file " + file + " starts with an empty line"};
    } else if (is(a, "--icon")) {
      o.Icon = value(i, a, "--icon");
      if (o.Icon.empty()) throw TUsageError{"--icon needs an .ico file"};
    } else if (is(a, "--sign-cert")) {
      o.SignCert = value(i, a, "--sign-cert");
    } else if (is(a, "--sign-key")) {
      o.SignKey = value(i, a, "--sign-key");
    } else if (is(a, "--sign-pass-file")) {
      o.SignPassFile = value(i, a, "--sign-pass-file");
    } else if (is(a, "--timestamp")) {
      o.TimestampUrl = value(i, a, "--timestamp");
    } else if (a == "--werror") {
      o.Werror = true;
    } else if (a == "-q" || a == "--quiet") {
      o.Quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      throw TUsageError{"unknown option " + a};
    } else if (!haveScript) {
      o.Script = a;
      haveScript = true;
    } else {
      throw TUsageError{"one script only; '" + a + "' is one too many"};
    }
  }
  // Help has to leave before the checks below, or "--help" on its own would fail for want of a
  // script.
  if (help) return o;
  if (!haveScript) throw TUsageError{"no script named"};
  if (o.LintOnly && haveOutput) throw TUsageError{"--lint builds nothing; leave out -o"};
  if (!o.LintOnly && (!haveOutput || o.Output.empty()))
    throw TUsageError{"no output named (-o OUTPUT)"};
  // True when exactly one of the two was given; both or neither is fine.
  if (o.SignCert.empty() != o.SignKey.empty())
    throw TUsageError{"signing needs both --sign-cert FILE and --sign-key FILE"};
  if (!pack::WantsSigning(o) && (!o.SignPassFile.empty() || !o.TimestampUrl.empty()))
    throw TUsageError{"--sign-pass-file and --timestamp go with --sign-cert and --sign-key"};
  // The default folder is the script's own: "a/b/s.txt" gives "a/b", and "s.txt" gives ".". A
  // script directly under the root, "/s.txt", needs its own case, because cutting at slash 0 would
  // leave an empty string.
  if (o.From.empty()) {
    const size_t slash = o.Script.find_last_of('/');
    o.From = slash == std::string::npos ? "." : slash == 0 ? "/" : o.Script.substr(0, slash);
  }
  return o;
}

} // namespace

int main(int argc, char** argv) {
  TPackOptions o;
  bool help = false;
  try {
    o = Parse(argc, argv, help);
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "tessaly-pack: %s\n%s", e.Text.c_str(), kUsage);
    return PACK_USAGE;
  }
  if (help) {
    // Help that was asked for goes to standard output and counts as success; after a usage error
    // the same text goes to standard error.
    std::fputs(kUsage, stdout);
    return PACK_OK;
  }

  TPackPlan plan;
  try {
    plan = LintScript(o.Script, o.From);
  } catch (const Exception& e) {
    std::fprintf(stderr, "tessaly-pack: %s\n", e.Message().c_str());
    return PACK_IO;
  }
  // Findings are printed even under -q and even when they do not stop the build, in the
  // "file:line: kind: text" form that many editors can jump to.
  for (const TLintFinding& f : plan.Findings)
    std::fprintf(stderr, "%s:%d: %s: %s\n", o.Script.c_str(), f.Line, f.Error ? "error" : "warning",
                 pack::AnsiToUtf8(f.Text).c_str());
  const int32_t errors = plan.Errors(), warnings = plan.Warnings();
  // An error stops the run in any case, warnings only with --werror. With 0 errors and 2 warnings
  // under --werror, the summary gets the " (--werror)" suffix to explain why mere warnings were
  // fatal.
  if (errors > 0 || (o.Werror && warnings > 0)) {
    std::fprintf(stderr, "tessaly-pack: %d error(s), %d warning(s)%s; %s\n", errors, warnings,
                 o.Werror && errors == 0 ? " (--werror)" : "",
                 o.LintOnly ? "the script needs fixing" : "no setup built");
    return PACK_LINT;
  }
  // Warnings alone still end a lint run with status 0.
  if (o.LintOnly) return PACK_OK;
  // Asked before BuildSetup so that a signing problem found here ends the run before any building
  // starts.
  if (const std::string problem = pack::SigningProblem(o); !problem.empty()) {
    std::fprintf(stderr, "tessaly-pack: %s\n", problem.c_str());
    return PACK_IO;
  }
  return BuildSetup(o, plan);
}
