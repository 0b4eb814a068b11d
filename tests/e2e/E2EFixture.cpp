#include "E2EFixture.h"

#include "archive/ZipFixture.h"

#include "app/SetupMain.h"
#include "install/InstallRecord.h"
#include "platform/forms/Forms.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Machine.h"
#include "platform/sys/Process.h"
#include "platform/sys/Registry.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Runs a host program with its output in a file; returns its exit status.
int32_t SpawnHost(const std::vector<std::string>& args, const std::string& outputFile) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Points this process's standard streams at files while a child inherits them.
class TRedirectedStreams {
public:
  TRedirectedStreams(const std::string& input, const std::string& output) {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd = 0; fd < 3; ++fd)
      FSaved[fd] = dup(fd);
    const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    close(in);
    close(out);
  }
  ~TRedirectedStreams() {
    for (int fd = 0; fd < 3; ++fd) {
      dup2(FSaved[fd], fd);
      close(FSaved[fd]);
    }
  }
  TRedirectedStreams(const TRedirectedStreams&) = delete;
  TRedirectedStreams& operator=(const TRedirectedStreams&) = delete;

private:
  int FSaved[3] = {-1, -1, -1};
};

} // namespace

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines)
    s += l + "\r\n";
  return s;
}

void E2ETest::SetUp() {
  Application->Reset();
  D().Reset();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  Machine = std::make_unique<testing_support::ScopedMachine>(std::string("e2e_") + info->name());
  Work = testing_support::FreshHostDir("e2e");
  Maker = Work + "/maker";
  fs::create_directories(Maker);
  fs::create_directories(Work + "/setup");
  // A fresh machine is seeded on first use; its state before anything ran is the
  // seeded one, with the temporary folder every Windows machine has.
  sys::GetFileAttributesA("C:\\WINDOWS");
  ShellFolder("Desktop");
  sys::ForceDirectories(kTemp);
  // Every Windows machine has the key of the shared files' counts, which installs add to
  // and uninstalls take from but never remove.
  sys::TRegistry registry;
  registry.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  registry.OpenKey(SharedDllsKey, true);
}

void E2ETest::TearDown() {
  Application->Reset();
  D().Reset();
  Machine.reset();
}

void E2ETest::Put(const std::string& relative, const std::string& content) const {
  const fs::path path = fs::path(Maker) / relative;
  fs::create_directories(path.parent_path());
  testing_support::WriteHostText(path.string(), content);
}

void E2ETest::PutCopy(const std::string& relative, const std::string& hostFile) const {
  const fs::path path = fs::path(Maker) / relative;
  fs::create_directories(path.parent_path());
  fs::copy_file(hostFile, path, fs::copy_options::overwrite_existing);
}

void E2ETest::PutProgram(const std::string& relative, const std::string& body) const {
  Put(relative, "#!/bin/sh\n" + body);
}

namespace {

// The stub a maker gets with "--stub native". A stub built with debug information (the
// sanitizer build) carries the payload's record signatures as constants in it, which the
// builder rightly refuses as false entries; such a stub is given without its debug
// sections, which the setup never reads.
std::vector<std::string> StubArguments() {
  static std::vector<std::string> arguments;
  if (!arguments.empty()) return arguments;
  const std::string stub = testing_support::ReadHostText(TESSALY_SETUP_STUB);
  if (stub.find(".debug_info") == std::string::npos) {
    arguments = {"--stub", "native"};
    return arguments;
  }
  const std::string stripped = testing_support::FreshHostDir("e2e-stub") + "/tessaly-setup";
  const std::string log = stripped + ".txt";
  const int32_t status =
      SpawnHost({"/usr/bin/objcopy", "--strip-debug", TESSALY_SETUP_STUB, stripped}, log);
  EXPECT_EQ(status, 0) << testing_support::ReadHostText(log);
  fs::permissions(stripped, fs::perms::owner_all, fs::perm_options::add);
  arguments = {"--stub", stripped, "--uninstaller", TESSWIPE_EXE};
  return arguments;
}

} // namespace

std::string E2ETest::Pack(const std::string& script, const std::string& folder,
                          const std::vector<std::string>& options) {
  Put("setup.inf", script);
  fs::create_directories(Work + "/" + folder);
  const std::string output = Work + "/" + folder + "/setup";
  const std::string log = Work + "/pack.txt";
  std::vector<std::string> args = {TESSALY_PACK};
  for (const std::string& a : StubArguments())
    args.push_back(a);
  for (const std::string& a : options)
    args.push_back(a);
  for (const std::string& a : {Maker + "/setup.inf", std::string("-o"), output})
    args.push_back(a);
  const int32_t status = SpawnHost(args, log);
  PackOutput = testing_support::ReadHostText(log);
  EXPECT_EQ(status, 0) << "tessaly-pack said:\n" << PackOutput;
  Exe = testing_support::WinPath(output);
  return Exe;
}

std::string E2ETest::HandMadeSetup(const std::vector<std::pair<std::string, std::string>>& entries,
                                   const std::string& folder) {
  // Stored entries of a DOS host, dated 2025-01-01 12:00, under the setup's signatures.
  std::vector<zipfixture::Entry> records;
  for (const auto& [name, data] : entries) {
    zipfixture::Entry e;
    e.Name = name;
    e.Data = data;
    e.DosDateTime = 0x5A216000;
    e.MadeBy = 20;
    records.push_back(e);
  }
  const zipfixture::Bytes bytes = zipfixture::Build(records, "", zipfixture::kSetup);
  const std::string zip(bytes.begin(), bytes.end());

  const std::vector<std::string> stub = StubArguments();
  const std::string stubFile = stub[1] == "native" ? std::string(TESSALY_SETUP_STUB) : stub[1];
  fs::create_directories(Work + "/" + folder);
  const std::string output = Work + "/" + folder + "/setup";
  testing_support::WriteHostText(output, testing_support::ReadHostText(stubFile) + zip);
  fs::permissions(output, fs::perms::owner_all, fs::perm_options::add);
  Exe = testing_support::WinPath(output);
  return Exe;
}

std::vector<std::string> E2ETest::PrivateFolders() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(sys::HostPath(kTemp))) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tessaly-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string E2ETest::StagingDir() const {
  const std::vector<std::string> runs = PrivateFolders();
  EXPECT_EQ(runs.size(), 1u) << "run folders in " << kTemp << ": "
                             << ::testing::PrintToString(runs);
  if (runs.size() != 1) return std::string(kTemp) + "\\<no single run folder>\\";
  return std::string(kTemp) + "\\" + runs[0] + "\\files\\";
}

std::vector<std::string> E2ETest::StagedNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(sys::HostPath(StagingDir()), ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> E2ETest::FolderSnapshot(const std::string& hostFolder) {
  std::map<std::string, std::string> seen;
  for (auto it = fs::recursive_directory_iterator(hostFolder);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), hostFolder).string();
    const std::string windows = testing_support::WinPath(it->path().string());
    const std::string facts =
        "attributes " + std::to_string(sys::GetFileAttributesA(windows)) + ", written " +
        std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
    if (it->is_directory())
      seen[relative + "/"] = facts;
    else
      seen[relative] = facts + "\n" + testing_support::ReadHostText(it->path().string());
  }
  return seen;
}

void E2ETest::Start() {
  TSetupOptions options;
  options.ExePath = Exe;
  PrepareSetup(options);
}

void E2ETest::WalkToFinish() {
  D().Click(TFormsDriver::Find<TControl>("Welcome.Button2"));
  D().Click(TFormsDriver::Find<TControl>("Install.Button2"));
  D().Click(TFormsDriver::Find<TControl>("finished.Button1"));
}

void E2ETest::When(const std::string& form, std::function<void()> check) {
  D().Do("look at " + form, std::move(check), [form] {
    TForm* f = TFormsDriver::FindForm(form);
    return f && f->Visible();
  });
}

int32_t E2ETest::Finish() {
  try {
    D().Run();
  } catch (...) {
    CompleteSetup();
    throw;
  }
  return CompleteSetup();
}

std::vector<std::string> E2ETest::DialogLines() const {
  std::vector<std::string> out;
  for (const TDialogRecord& d : FormsDriver().Dialogs())
    out.push_back(d.Kind + "|" + d.Caption + "|" + d.Text + "|" + d.Answer);
  return out;
}

E2ETest::TRunning E2ETest::StartOnMachine(const std::string& commandLine, const std::string& input,
                                          const std::string& currentDir) const {
  const int32_t n = ++Runs;
  const std::string in = Work + "/stdin-" + std::to_string(n) + ".txt";
  TRunning running;
  running.OutputFile = Work + "/stdout-" + std::to_string(n) + ".txt";
  testing_support::WriteHostText(in, input);
  sys::STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  sys::PROCESS_INFORMATION process{};
  std::string line = commandLine;
  bool started = false;
  {
    const TRedirectedStreams streams(in, running.OutputFile);
    started = sys::CreateProcessA(
        nullptr, line.data(), nullptr, nullptr, false, sys::NORMAL_PRIORITY_CLASS, nullptr,
        currentDir.empty() ? nullptr : currentDir.c_str(), &startup, &process);
  }
  if (!started) {
    running.StartError = "could not start: error " + std::to_string(sys::GetLastError());
    return running;
  }
  sys::CloseHandle(process.hThread);
  running.Process = reinterpret_cast<intptr_t>(process.hProcess);
  return running;
}

std::string E2ETest::TRunning::OutputSoFar() const {
  return testing_support::ReadHostText(OutputFile);
}

TRunResult E2ETest::Wait(TRunning& running) {
  TRunResult result;
  if (running.Process == 0) {
    result.Output = running.StartError;
    return result;
  }
  const auto process = reinterpret_cast<sys::HANDLE>(running.Process);
  sys::WaitForSingleObject(process, sys::INFINITE);
  uint32_t code = 0;
  sys::GetExitCodeProcess(process, &code);
  sys::CloseHandle(process);
  running.Process = 0;
  result.Status = static_cast<int32_t>(code);
  result.Output = running.OutputSoFar();
  return result;
}

TRunResult E2ETest::RunOnMachine(const std::string& commandLine, const std::string& input,
                                 const std::string& currentDir) const {
  TRunning running = StartOnMachine(commandLine, input, currentDir);
  return Wait(running);
}

bool E2ETest::Exists(const std::string& windowsPath) {
  return sys::FileExists(windowsPath) || sys::DirectoryExists(windowsPath);
}

std::string E2ETest::Read(const std::string& windowsPath) {
  return sys::FileExists(windowsPath) ? testing_support::ReadFile(windowsPath) : "<none>";
}

std::string E2ETest::RegistryValue(uint32_t rootKey, const std::string& key,
                                   const std::string& name) {
  sys::TRegistry registry;
  registry.SetRootKey(rootKey);
  if (!registry.OpenKeyReadOnly(key)) return "<no key>";
  if (!registry.ValueExists(name)) return "<no value>";
  return registry.ReadString(name);
}

bool E2ETest::KeyExists(uint32_t rootKey, const std::string& key) {
  sys::TRegistry registry;
  registry.SetRootKey(rootKey);
  return registry.KeyExists(key);
}

std::string E2ETest::ShellFolder(const std::string& kind) {
  return RegistryValue(sys::HKEY_CURRENT_USER,
                       "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                       kind);
}

bool E2ETest::HaveLnkinfo() {
  return !testing_support::CaptureCommand("command -v lnkinfo").empty();
}

std::string E2ETest::LinkTarget(const std::string& windowsPath) {
  if (!sys::FileExists(windowsPath)) return std::string();
  const std::string info = testing_support::CaptureCommand("lnkinfo '" + sys::HostPath(windowsPath) + "' 2>&1");
  const std::string field = "Local path\t\t\t: ";
  const size_t at = info.find(field);
  if (at == std::string::npos) return "unreadable: " + info;
  const size_t start = at + field.size();
  return info.substr(start, info.find('\n', start) - start);
}

std::map<std::string, std::string> E2ETest::Snapshot() const {
  std::map<std::string, std::string> seen;
  const fs::path root = Machine->HostRoot();
  // An attribute line ends in the host path of its file.
  std::string inside = root.string() + "/";
  inside.insert(inside.begin(), ' ');
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_directory()) {
      seen[relative + "/"] = "<folder>";
      continue;
    }
    if (relative == "Tessaly-Installer.Setup.lock") continue;
    std::string content = testing_support::ReadHostText(it->path().string());
    if (relative == "attributes.txt") {
      // The store is a journal: a later line for a path replaces the earlier one, and
      // "- 0 PATH" forgets it. What counts is the entries it leaves, not its lines.
      std::map<std::string, std::string> entries;
      size_t from = 0;
      while (from < content.size()) {
        size_t end = content.find('\n', from);
        end = end == std::string::npos ? content.size() : end + 1;
        const std::string line = content.substr(from, end - from);
        from = end;
        const size_t at = line.find(inside);
        if (at == std::string::npos) continue;
        const std::string path = line.substr(at + 1);
        if (line.compare(0, 4, "- 0 ") == 0)
          entries.erase(path);
        else
          entries[path] = line;
      }
      if (entries.empty()) continue; // as good as no store
      content.clear();
      for (const auto& [path, line] : entries)
        content += line;
    }
    seen[relative] = content;
  }
  return seen;
}

std::vector<std::string> E2ETest::Differences(const std::map<std::string, std::string>& before,
                                              const std::map<std::string, std::string>& after) {
  const auto lines = [](const std::string& text) {
    std::set<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      out.insert(text.substr(from, end - from));
      from = end + 1;
    }
    return out;
  };
  std::vector<std::string> out;
  for (const auto& [path, content] : after) {
    const auto old = before.find(path);
    if (old == before.end()) {
      out.push_back("+ " + path);
    } else if (old->second != content) {
      std::string what = "~ " + path;
      if (path == "registry.reg" || path == "attributes.txt") {
        const std::set<std::string> a = lines(old->second), b = lines(content);
        for (const std::string& l : a)
          if (!b.count(l)) what += "\n    - " + l;
        for (const std::string& l : b)
          if (!a.count(l)) what += "\n    + " + l;
      }
      out.push_back(what);
    }
  }
  for (const auto& [path, content] : before)
    if (!after.count(path)) out.push_back("- " + path);
  return out;
}

} // namespace e2e
