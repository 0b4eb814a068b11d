#include "install/PostInstall.h"

#include "install/InstallEngine.h"
#include "install/InstallRecord.h"
#include "install/InstallRecorder.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Process.h"
#include "platform/sys/Registry.h"

#include <algorithm>
#include <ctime>
#include <vector>

uint32_t RunProcess(const std::string& path, bool wait, const std::string& parameters,
                    int32_t show) {
  sys::STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = sys::STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<uint16_t>(show);
  // CreateProcessA may write into the command line, so it gets a copy of its own, sized
  // to the text: nothing is cut, nothing overruns.
  std::vector<char> commandLine(parameters.begin(), parameters.end());
  commandLine.push_back('\0');
  sys::PROCESS_INFORMATION process{};
  if (!sys::CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, false,
                           sys::NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &process)) {
    const uint32_t error = sys::GetLastError();
    // The path goes in as text, never as part of a format.
    throw Exception("Failed to excecute program " + path +
                    Format(". Error Code %d", static_cast<int32_t>(error)));
  }
  sys::CloseHandle(process.hThread);
  uint32_t exitCode = sys::STILL_ACTIVE;
  if (!wait || sys::WaitForSingleObject(process.hProcess, sys::INFINITE) != sys::WAIT_FAILED)
    sys::GetExitCodeProcess(process.hProcess, &exitCode);
  sys::CloseHandle(process.hProcess);
  return exitCode;
}

std::string WriteUninstallEntry(const TUninstallEntry& entry, const TSetupSettings& settings,
                                const TInstallPlaces& places, IInstallView& view,
                                int64_t placedBytes) {
  const std::string& appName = entry.Name;
  const auto failed = [&] {
    return ERegistryException(Format("Failed to create key %s", appName.c_str()));
  };
  // A name that starts with a backslash would be taken from the root key, outside the
  // uninstall key.
  if (!appName.empty() && appName[0] == '\\') throw failed();
  sys::TRegistry registry;
  registry.SetRootKey(places.RootKey);
  // The machine's uninstall key is Windows' own and only opened; a user's may not be there
  // until the first per-user install makes it.
  if (!registry.OpenKey(UninstallKey, places.PerUser())) throw failed();
  registry.CreateKey(appName);
  if (!registry.OpenKey(appName, false)) throw failed();
  const std::string key = places.RootName + "\\" + entry.KeyPath;
  const std::string uninstall = places.UninstallCommand(settings.DestinationDir, appName);
  registry.WriteString("DisplayName", entry.DisplayName);
  view.Log("Registry " + key + ": DisplayName = " + entry.DisplayName);
  registry.WriteString("UninstallString", uninstall);
  view.Log("Registry " + key + ": UninstallString = " + uninstall);

  const auto text = [&](const char* name, const std::string& value) {
    if (value.empty()) return;
    registry.WriteString(name, value);
    view.Log("Registry " + key + ": " + name + " = " + value);
  };
  const auto number = [&](const char* name, uint32_t value) {
    registry.WriteInteger(name, value);
    view.Log("Registry " + key + ": " + name + Format(" = %u (DWORD)", value));
  };
  const std::string destination = ExcludeTrailingBackslash(settings.DestinationDir);
  text("DisplayVersion", settings.AppVersion);
  text("Publisher", settings.Publisher);
  const std::string icon = settings.AppIcon.empty() ? settings.AppExeName : settings.AppIcon;
  if (!icon.empty() && sys::FileExists(destination + "\\" + icon))
    text("DisplayIcon", destination + "\\" + icon + ",0");
  text("InstallLocation", destination);
  const std::time_t now = std::time(nullptr);
  if (const std::tm* local = std::localtime(&now))
    text("InstallDate",
         Format("%04d%02d%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday));
  if (placedBytes >= 0)
    number("EstimatedSize",
           static_cast<uint32_t>(std::min<int64_t>((placedBytes + 1023) / 1024, 0xFFFFFFFFu)));
  text("URLInfoAbout", settings.CompanyUrl);
  text("HelpLink", settings.HelpUrl);
  text("QuietUninstallString", uninstall + " /SILENT");
  number("NoModify", 1);
  number("NoRepair", 1);
  return entry.KeyPath;
}

void RunPostInstall(const TInstallPlan& plan, TSetupSettings& settings,
                    const std::string& stagingDir, const TInstallPlaces& places, IInstallView& view,
                    TInstallRecorder& recorder) {
  const std::string licence = stagingDir + PayloadName::Licence;
  if (sys::FileExists(licence)) sys::DeleteFileA(licence);

  settings.DestinationDir = view.DestinationCaption();
  // The entry comes before the programs: whatever they do, what was placed can be removed.
  if (settings.WriteUninstall != 1) {
  } else if (settings.AppName.empty()) {
    // The entry's key would be the uninstall key itself.
    view.Log("No uninstall entry: the script names no application");
  } else if (!IsPlainName(settings.AppName)) {
    // Said as a problem when the install began: no record can be named after it.
    view.Log("No uninstall entry: '" + settings.AppName + "' cannot name the install record");
  } else {
    view.SetOperation("Creating registry Keys");
    recorder.Key(WriteUninstallEntry(plan.Entry, settings, places, view,
                                     recorder.Recording() ? recorder.PlacedBytes() : -1));
  }

  const TStringList& lines = settings.ScriptLines;
  for (const TRunLine& run : plan.Runs) {
    if (run.FileName.empty()) {
      view.Problem("The line '" + lines[run.Line] + "' names no program that may be run ('" +
                   run.Value + "')");
      continue;
    }
    const std::string program = stagingDir + run.FileName;
    if (!view.StartsPrograms()) {
      view.Log("Not started in a very silent run: " + program);
      continue;
    }
    view.SetOperation("Executing Proccess " + program);
    view.Log("Running " + program);
    try {
      const uint32_t exitCode = RunProcess(program, true, std::string(), sys::SW_SHOWNORMAL);
      view.Log(Format("Ran %s, exit code %u", program.c_str(), exitCode));
    } catch (const Exception& e) {
      // Said as before, and the install goes on to its end.
      view.ShowMessage(e.what());
      view.Problem(e.what());
    }
    sys::DeleteFileA(program);
  }
}
