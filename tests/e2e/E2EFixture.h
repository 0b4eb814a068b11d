// Whole runs of the product on a fresh emulated machine per case: the maker's folder
// written by the test, the setup built from it by the real builder (tessaly-pack), the
// setup walked through the forms driver or run as a program, and what it left on the
// machine read back (files, registry, shell links, the machine as a whole).
#pragma once

#include "common/TestSupport.h"
#include "platform/forms/FormsDriver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// Script lines joined with CR LF, as a maker's editor writes them.
std::string Lines(const std::vector<std::string>& lines);

// What a program run on the machine did: its exit status and what it printed.
struct TRunResult {
  int32_t Status = -1;
  std::string Output; // standard output and standard error, interleaved
};

class E2ETest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  TFormsDriver& D() { return FormsDriver(); }

  // ---- The maker's side (host files outside the machine)
  // Writes a file of the maker's folder ("/" separated, relative).
  void Put(const std::string& relative, const std::string& content) const;
  // Copies a host file into the maker's folder.
  void PutCopy(const std::string& relative, const std::string& hostFile) const;
  // A shell script as a program of the payload.
  void PutProgram(const std::string& relative, const std::string& body) const;
  // Builds the native setup from `script` with tessaly-pack (and its further `options`)
  // into the host folder Work/<folder>; the run fails the test when the builder does not
  // exit 0. Returns the setup's Windows path (outside drive C:, so that the setup's folder
  // is no part of the machine's state) and makes it Exe.
  std::string Pack(const std::string& script, const std::string& folder = "setup",
                   const std::vector<std::string>& options = {});
  // A payload made by hand, for what the builder refuses to make: the stub the builder
  // uses, then an archive of stored entries ("/" or "\" in names kept as given) with the
  // setup's record signatures, written to Work/<folder>/setup. Returns its Windows path and
  // makes it Exe.
  std::string HandMadeSetup(const std::vector<std::pair<std::string, std::string>>& entries,
                            const std::string& folder = "setup");
  // The machine's temporary folder, where a run makes its own folder.
  static constexpr const char* kTemp = "C:\\WINDOWS\\TEMP";
  // While a run is going: the staging folder inside the one run folder ("tessaly-...") in
  // the temporary folder, with a trailing backslash (a failure when there is not exactly
  // one).
  std::string StagingDir() const;
  std::vector<std::string> StagedNames() const;
  // The run folders in the temporary folder (none once every run has ended).
  static std::vector<std::string> PrivateFolders();
  // The files and folders under a host folder by relative path, each with its bytes, its
  // attributes and its last-write time as the machine reports them: two snapshots differ
  // when anything there was written, even with the same bytes.
  static std::map<std::string, std::string> FolderSnapshot(const std::string& hostFolder);

  // ---- The setup walked in this process through the forms driver
  void Start();
  // Clicks the way from the welcome page past the install page to Finish (a script
  // without a licence).
  void WalkToFinish();
  // Checks run in the loop while the named form is in front.
  void When(const std::string& form, std::function<void()> check);
  int32_t Finish();
  std::vector<std::string> DialogLines() const;

  // ---- Programs run on the machine as Windows starts them (raw command line), from the
  // folder `currentDir` (a Windows path) or the test's own
  TRunResult RunOnMachine(const std::string& commandLine, const std::string& input = "",
                          const std::string& currentDir = "") const;
  // A program started and not waited for: Wait() gives what it did; the output so far can
  // be read at any time.
  struct TRunning {
    intptr_t Process = 0;
    std::string OutputFile; // host path
    std::string StartError; // why it did not start
    std::string OutputSoFar() const;
  };
  TRunning StartOnMachine(const std::string& commandLine, const std::string& input = "",
                          const std::string& currentDir = "") const;
  static TRunResult Wait(TRunning& running);

  // ---- What the machine holds
  static bool Exists(const std::string& windowsPath);
  static std::string Read(const std::string& windowsPath); // "<none>" when missing
  static std::string RegistryValue(uint32_t rootKey, const std::string& key,
                                   const std::string& name);
  static bool KeyExists(uint32_t rootKey, const std::string& key);
  static std::string ShellFolder(const std::string& kind);
  // The target that lnkinfo reads from a link file; empty when there is no file.
  static std::string LinkTarget(const std::string& windowsPath);
  static bool HaveLnkinfo();
  // Every file (with its bytes) and folder of the machine, and its registry, by host path
  // relative to the machine root. Of the attribute store only the lines about the
  // machine's own files count: the setup's folder lies outside the machine. The file of
  // the machine's setup lock is left out: it stands in for a named mutex, which Windows
  // forgets with its last handle.
  std::map<std::string, std::string> Snapshot() const;
  // What differs between two snapshots, one line per path: "+ added", "- removed",
  // "~ changed" (with the registry's lines that changed).
  static std::vector<std::string> Differences(const std::map<std::string, std::string>& before,
                                              const std::map<std::string, std::string>& after);

  std::unique_ptr<testing_support::ScopedMachine> Machine;
  std::string Work;  // host folder of the case: maker/, setup/
  std::string Maker; // host folder of the maker's files
  std::string Exe;   // Windows path of the built setup
  std::string PackOutput;
  mutable int32_t Runs = 0; // programs started so far (their files are numbered)
};

inline constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\uninstall";

} // namespace e2e

// A test that needs a made fixture or a tool: skipped without it, failed under CI=true.
#define E2E_REQUIRE(condition, what)                                                               \
  do {                                                                                             \
    if (!(condition)) TESSALY_SKIP_MISSING(what);                                                  \
  } while (0)
