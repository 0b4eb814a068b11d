/*
 * Holds the state the setup pages share and the steps that frame a run: the lock, the private
 * staging folder, the script and the cancel path. MakePrivateStaging sets the folder names that
 * ReadSetupScript and the pages build their paths from, so it has to succeed before the script is
 * read. RemovePrivateStaging empties those names again.
 */
#include "app/global.h"

#include "app/SetupRun.h"
#include "app/Unit1.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/MachineLock.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

TSetupSettings SetupSettings;
std::string SetupDir;
std::string PrivateDir;
std::string StagingDir;

namespace {
// Null until TakeSetupLock first runs; the object then lives on here, so the lock is held beyond
// that call.
std::unique_ptr<sys::TMachineLock> SetupLock;
constexpr uint32_t kSilentWaitMs = 10 * 60 * 1000;
} // namespace

std::string StagingDirOf(const std::string& modulePath) {
  return IncludeTrailingBackslash(ExtractFilePath(modulePath));
}

void ReadSetupScript() {
  SetupSettings.ScriptLines.LoadFromFile(StagingDir + PayloadName::Script);
  TScriptFormHooks hooks;
  hooks.WindowTitle = [](const std::string& title) {
    if (!Form1) return;
    // Both labels carry the same title, 4 pixels apart in each direction, so one looks like the
    // other's shadow.
    Form1->Label1->SetTop(8);
    Form1->Label1->SetLeft(13);
    Form1->Label4->SetTop(4);
    Form1->Label4->SetLeft(9);
    Form1->Label1->SetCaption(title);
    Form1->Label4->SetCaption(title);
  };
  hooks.CompanyUrl = [](const std::string& url) {
    if (Form1) Form1->Label3->SetCaption(url);
  };
  ApplyScriptLines(SetupSettings, hooks);
  // The scope is chosen only after the script is applied, because LowestPrivileges comes from it.
  SetupSettings.Scope = ChosenScope(SetupOptions, SetupSettings.LowestPrivileges);
  if (SetupSettings.Scope == TInstallScope::CurrentUser)
    SetupLog("Installing for the current user only");
}

bool MakePrivateStaging() {
  // Drops the folder of an earlier call, so one run never owns two.
  RemovePrivateStaging();
  const std::string temp = IncludeTrailingBackslash(sys::GetTempFolder());
  if (temp == "\\") return false;
  std::random_device device;
  std::mt19937_64 random(
      (static_cast<uint64_t>(device()) << 32) ^ device() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string folder = temp + "tessaly-";
    const uint64_t bits = random();
    // Takes the low 48 bits, highest digit first: digit 11 shifts by 44, digit 0 by 0. Bits ending
    // in 0x0123456789ab give "tessaly-0123456789ab".
    for (int digit = 11; digit >= 0; --digit)
      folder += "0123456789abcdef"[(bits >> (digit * 4)) & 0xF];
    // CreateDirectoryA fails on any existing name, a link among them.
    if (!sys::CreateDirectoryA(folder)) continue;
    PrivateDir = folder + "\\";
    StagingDir = PrivateDir + "files\\";
    if (sys::CreateDirectoryA(ExcludeTrailingBackslash(StagingDir))) {
      SetupLog("Staging folder " + PrivateDir);
      return true;
    }
    // PrivateDir is already set here, so this deletes the half-made folder and clears both names;
    // no other name is tried.
    RemovePrivateStaging();
    return false;
  }
  return false;
}

void RemovePrivateStaging() {
  if (PrivateDir.empty()) return;
  if (sys::RemoveFolderTree(PrivateDir))
    SetupLog("Removed " + PrivateDir);
  else
    SetupLog("Could not remove " + PrivateDir);
  // The names are cleared even when the deletion failed, so a later call returns at once.
  PrivateDir.clear();
  StagingDir.clear();
}

bool TakeSetupLock() {
  if (!SetupLock) SetupLock = std::make_unique<sys::TMachineLock>("Tessaly-Installer.Setup");
  if (SetupLock->Acquire(0)) return true;
  if (!SilentRun()) {
    SetupMessage("Another setup is running. Wait for it to finish, then try again.");
    return false;
  }
  std::fputs("tessaly-setup: another setup is running; waiting for it to finish "
             "(at most 10 minutes)\n",
             stderr);
  std::fflush(stderr);
  SetupLog("Waiting for another setup to finish");
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kSilentWaitMs)) {
    // Waiting in slices of 250 ms lets messages be handled in between; the steady clock keeps the
    // 600000 ms limit independent of changes to the system time.
    if (SetupLock->Acquire(250)) return true;
    Application->ProcessMessages();
  }
  SetupMessage("Another setup is running. Wait for it to finish, then try again.");
  return false;
}

void ReleaseSetupLock() {
  // Destroying the object gives up the lock; a later TakeSetupLock makes a new one.
  SetupLock.reset();
}

void CancelSetup() {
  // Any answer but mrOk returns to the page with nothing changed.
  if (SetupConfirm("Setup is not complete. If you quit the setup program now, the program will "
                   "not be installed. Press OK to quit.") != mrOk)
    return;
  EndSetup(SetupExit::Cancelled);
}
