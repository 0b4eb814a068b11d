// tzip -t and extraction: the unzip component's extract operation (or its test mode)
// with the answers a person gives on a terminal: overwrite questions, passwords, and a
// progress bar on standard error.
#include "Console.h"
#include "Tzip.h"

#include "archive/UnZip.h"
#include "extract/ExtractRun.h"
#include "platform/sys/Console.h"
#include "platform/sys/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Entry names as -l shows them.
std::string EntryName(const TZipHeaderInfo& e) {
  return Shown(e.Directory() + e.FileName());
}

// The state shared by the event handlers of one tzip run.
class TTzipSession {
public:
  TTzipSession(const TzipOptions& o, bool test) : FOptions(o), FTest(test) {
    FBar = sys::StdErrIsTerminal();
    FAsk = sys::StdInIsTerminal();
  }

  int Run();

private:
  void Attach();
  void Progress(int32_t percent);
  void ClearBar() {
    if (FBar && FBarShown) {
      // Blanks rather than an erase sequence: a Windows console shows those as text.
      std::fprintf(stderr, "\r%*s\r", FBarWidth, "");
      FBarShown = false;
      FBarWidth = 0;
    }
  }
  void Say(const char* fmt, const std::string& name, const char* tail = "") {
    ClearBar();
    std::printf(fmt, name.c_str(), tail);
  }

  const TzipOptions& FOptions;
  const bool FTest;
  TUnZip FZip;
  bool FBar = false;
  bool FAsk = false;
  bool FBarShown = false;
  int FBarWidth = 0; // columns the bar's line has taken, to blank it out
  int32_t FLastPercent = -1;
  int32_t FCurrent = -1; // the entry begun last
  std::string CurrentName() const {
    return FCurrent >= 0 && FCurrent < FZip.Count() ? EntryName(FZip.Entry(FCurrent))
                                                    : std::string();
  }
  bool FInEntry = false; // between OnStartUnZip and the entry's verdict
  int32_t FFailures = 0;
  int32_t FEntries = 0;
  enum { askEach, replaceAll, replaceNone } FOverwriteAnswer = askEach;
};

void TTzipSession::Attach() {
  FZip.OnStartUnZip = [this](TUnZip*, int32_t i, std::string&, bool&) {
    FCurrent = i; // named only when shown: most runs show no name
    FInEntry = true;
    ++FEntries;
  };
  FZip.OnEndUnZip = [this](TUnZip*, int32_t, const std::string&) {
    FInEntry = false;
    if (FOptions.Quiet) return;
    if (FTest)
      Say("    testing: %s   OK\n", CurrentName());
    else
      Say("  extracted: %s\n", CurrentName());
  };
  FZip.OnBadCRC = [this](TUnZip*, int32_t calc, int32_t stored, int32_t i) {
    FInEntry = false;
    ++FFailures;
    char tail[64];
    std::snprintf(tail, sizeof tail, "bad CRC %08x  (should be %08x)", static_cast<uint32_t>(calc),
                  static_cast<uint32_t>(stored));
    Say("  %s: %s\n", EntryName(FZip.Entry(i)), tail);
  };
  FZip.OnSkippingFile = [this](TUnZip*, TSkipReason reason, const std::string&, int32_t i, bool&) {
    FInEntry = false;
    ++FFailures;
    const TZipHeaderInfo& e = FZip.Entry(i);
    std::string why;
    switch (reason) {
    case srBadPassword:
      // Nobody was asked: say what is missing rather than blame a password never given.
      why = FOptions.HasPassword || FAsk ? "incorrect password"
                                         : "needs a password (give it with -P PASSWORD)";
      break;
    case srNoOverwrite:
      why = "not replaced";
      break;
    case srUnsupportedMethod:
      why = "unsupported compression method " + std::to_string(e.CompressionMethod);
      break;
    default:
      why = "cannot be created here";
    }
    Say("   skipping: %s   %s\n", EntryName(e), why.c_str());
  };
  FZip.OnTotalPercentDone = [this](TUnZip*, int32_t p) { Progress(p); };
  FZip.OnBadPassword = [this](TUnZip*, int32_t i, std::string& pw) {
    // With -P the given password is the only one; without it, a person may answer.
    if (FOptions.HasPassword || !FAsk) return;
    ClearBar();
    std::fprintf(stderr, "[%s] %s password: ", ShownArchive(FOptions).c_str(),
                 EntryName(FZip.Entry(i)).c_str());
    std::fflush(stderr);
    pw = sys::ReadStdInLine(true);
  };
  if (!FTest && !FOptions.Overwrite && !FOptions.NeverOverwrite) {
    FZip.OnPromptForOverwrite = [this](TUnZip*, bool& replace, int32_t, std::string& name) {
      if (FOverwriteAnswer != askEach) {
        replace = FOverwriteAnswer == replaceAll;
        return;
      }
      if (!FAsk) return; // nobody to ask: keep the existing file
      ClearBar();
      for (;;) {
        // Below the current folder (no -d) the path is shown relative, as typed paths are.
        const std::string here = FZip.DestDir() + "\\";
        const std::string shown = FOptions.DestDirArg.empty() && name.rfind(here, 0) == 0
                                      ? Shown(name.substr(here.size()))
                                      : UserMessage(FOptions, name);
        std::fprintf(stderr, "replace %s? [y]es, [n]o, [A]ll, [N]one: ", shown.c_str());
        std::fflush(stderr);
        const std::string a = sys::ReadStdInLine(false);
        if (a == "y" || a == "Y" || a == "yes")
          replace = true;
        else if (a == "A")
          FOverwriteAnswer = replaceAll, replace = true;
        else if (a == "N")
          FOverwriteAnswer = replaceNone;
        else if (a != "n" && a != "no")
          continue;
        return;
      }
    };
  }
}

void TTzipSession::Progress(int32_t percent) {
  if (!FBar || percent == FLastPercent) return;
  FLastPercent = percent;
  const int width = 30;
  const int filled = percent * width / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(width - filled), '.');
  std::string shown = CurrentName();
  if (shown.size() > 40) shown = "..." + shown.substr(shown.size() - 37);
  const std::string line = Format("[%s] %3d%% %s", bar.c_str(), percent, shown.c_str());
  const int lineWidth = static_cast<int>(line.size());
  // Blanks over what is left of a longer previous line.
  std::fprintf(stderr, "\r%s%*s", line.c_str(), std::max(FBarWidth - lineWidth, 0), "");
  std::fflush(stderr);
  FBarShown = true;
  FBarWidth = std::max(FBarWidth, lineWidth);
}

int TTzipSession::Run() {
  SetZipSignatures(FOptions.Signatures[0], FOptions.Signatures[1], FOptions.Signatures[2]);
  const std::string shownName = ShownArchive(FOptions);
  try {
    FZip.SetZipName(FOptions.Archive);
    FZip.ReadZip();
    if (FZip.EntryList() == nullptr) throw EIncompleteZip(LoadZipStr(IDS_INCOMPLETE_ZIP));
    std::printf("Archive:  %s\n", shownName.c_str());
    FZip.SetDestDir(FOptions.DestDir.empty() ? sys::GetCurrentDir() : FOptions.DestDir);
    FZip.RecreateDirs = !FOptions.JunkPaths;
    FZip.OverwriteMode = FOptions.Overwrite ? Always : FOptions.NeverOverwrite ? Never : Prompt;
    FZip.DoProcessMessages = false;
    if (FOptions.HasPassword) FZip.Password = FOptions.Password;
    FZip.DoAll = FOptions.Patterns.empty();
    // Entry names use backslashes; patterns typed with slashes mean the same folders.
    for (std::string p : FOptions.Patterns) {
      for (char& c : p)
        if (c == '/') c = '\\';
      FZip.FilesList().Add(p);
    }
    Attach();
    if (FTest)
      TestUnZip(FZip);
    else
      UnZip(FZip);
  } catch (const Exception& e) {
    ClearBar();
    std::fflush(stdout);
    // A run that ends inside an entry names it.
    const std::string where = FInEntry ? CurrentName() + ": " : std::string();
    std::fprintf(stderr, "tzip: %s: %s%s\n", shownName.c_str(), where.c_str(),
                 UserMessage(FOptions, e.Message()).c_str());
    return TZIP_UNREADABLE;
  }
  ClearBar();
  if (FTest) {
    if (FFailures == 0)
      std::printf("No errors detected in compressed data of %s.\n", shownName.c_str());
    else
      std::printf("At least one error was detected in %s.\n", shownName.c_str());
  }
  if (!FOptions.Patterns.empty() && FEntries == 0 && FFailures == 0) {
    std::fprintf(stderr, "tzip: no entry of %s matches the patterns\n", shownName.c_str());
    return 1;
  }
  return FFailures == 0 ? TZIP_OK : 1;
}

} // namespace

int RunTest(const TzipOptions& Options) {
  return TTzipSession(Options, true).Run();
}

int RunExtract(const TzipOptions& Options) {
  return TTzipSession(Options, false).Run();
}
