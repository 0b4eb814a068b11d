#include "install/InstallPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* TargetName(TPlaceTarget target) {
  switch (target) {
  case TPlaceTarget::Destination:
    return "Destination";
  case TPlaceTarget::Windows:
    return "Windows";
  case TPlaceTarget::System:
    return "System";
  }
  return "?";
}

// Every item of a plan as "<line> <what>", in line order; within a line files, then the
// link, then the program, each kind in the plan's own order.
std::vector<std::string> Items(const TInstallPlan& plan) {
  std::vector<std::pair<int32_t, std::string>> items;
  const auto refused = [](const std::string& value) { return "refused '" + value + "'"; };
  for (const TPlacement& p : plan.Placements)
    items.emplace_back(p.Line, std::string("file ") + TargetName(p.Target) + " " +
                                   (p.FileName.empty() ? refused(p.Value) : p.FileName) +
                                   (p.VersionRule ? " by version" : ""));
  for (const TShortcutLine& s : plan.Shortcuts)
    items.emplace_back(s.Line, "link '" + s.Target + "' '" + s.LinkName + "'");
  for (const TRunLine& r : plan.Runs)
    items.emplace_back(r.Line, "run " + (r.FileName.empty() ? refused(r.Value) : r.FileName));
  std::stable_sort(items.begin(), items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (const auto& [line, what] : items)
    out.push_back(std::to_string(line) + " " + what);
  return out;
}

// One script, one line per case: what the install places, links and runs for each.
TEST(InstallPlanTest, ReadsEveryLineOnceAsTheInstallDoes) {
  const struct {
    const char* Line;
    std::vector<const char*> Items;
  } cases[] = {
      {"Application Name=Sketch", {}},
      {"Install<Program Files=D:\\build\\Sketch.exe", {"file Destination Sketch.exe"}},
      // The version rule: a control into the Windows folder, a library into the system one.
      {"Install<Windows Files=grid.ocx", {"file Windows grid.ocx by version"}},
      {"Install<System Files=c:lib\\util.Dll", {"file System util.Dll by version"}},
      {"Install<System Files=grid.ocx", {"file System grid.ocx"}},
      {"Install<Windows Files=util.dll", {"file Windows util.dll"}},
      {"Install<Program Files=view.ocx", {"file Destination view.ocx"}},
      // Names no staged file may have.
      {"Install<Program Files=..", {"file Destination refused '..'"}},
      {"Install<Program Files=C:\\ . ", {"file Destination refused 'C:\\ . '"}},
      {"Install<System Files=lpt1.dll", {"file System refused 'lpt1.dll'"}},
      {"Install<Program Files=", {"file Destination refused ''"}},
      // The key anywhere in the line; the value still starts the key's length in.
      {" Install<Program Files=x.exe", {"file Destination =x.exe"}},
      {"Install<Program Files=a.txt Install<System Files=b.dll",
       {"file Destination a.txt Install<System Files=b.dll",
        "file System =a.txt Install<System Files=b.dll by version"}},
      // Links: the name is everything after the first comma, as written.
      {"AddTarget<Sketch.exe,Sketch, the editor", {"link 'Sketch.exe' 'Sketch, the editor'"}},
      {"AddTarget<Docs\\guide.txt,..\\Guide", {"link 'Docs\\guide.txt' '..\\Guide'"}},
      {"AddTarget<,", {"link '' ''"}},
      {"AddTarget<Sketch.exe", {}},
      // Programs run from the staging folder by their file-name part.
      {"AutoOpen=D:\\setup\\first.bat", {"run first.bat"}},
      {"AutoOpen=NUL", {"run refused 'NUL'"}},
      {"AutoOpen=", {"run refused ''"}},
  };
  TSetupSettings settings;
  std::string script;
  std::vector<std::string> expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    script += std::string(cases[i].Line) + "\r\n";
    for (const char* item : cases[i].Items)
      expected.push_back(std::to_string(i) + " " + item);
  }
  settings.ScriptLines.SetText(script);
  ApplyScriptLines(settings);

  const TInstallPlan plan = ReadInstallPlan(settings);

  EXPECT_EQ(Items(plan), expected);
  EXPECT_EQ(plan.Entry.Name, "Sketch");
  EXPECT_EQ(plan.Entry.KeyPath, "Software\\Microsoft\\Windows\\CurrentVersion\\uninstall\\Sketch");
  EXPECT_EQ(plan.Entry.DisplayName, "Sketch");
}

// Shortcuts go into a subfolder named after the application, except for exactly "Startup".
TEST(InstallPlanTest, ShortcutsGoUnderTheApplicationsNameExceptInStartup) {
  const struct {
    const char* FolderKind;
    const char* AppName;
    const char* LinkName;
    bool OwnFolder;
    const char* Folder;
    const char* LinkPath;
  } cases[] = {
      {"Startup", "Sketch", "Sketch", false, "C:\\S", "C:\\S\\Sketch.lnk"},
      {"startup", "Sketch", "Sketch", true, "C:\\S\\Sketch", "C:\\S\\Sketch\\Sketch.lnk"},
      {"Programs", "Sketch", "Read me, first", true, "C:\\S\\Sketch",
       "C:\\S\\Sketch\\Read me, first.lnk"},
      {"Desktop", "Sketch", "..\\Up", true, "C:\\S\\Sketch", "C:\\S\\Sketch\\..\\Up.lnk"},
      {"Desktop", "", "Sketch", true, "C:\\S\\", "C:\\S\\Sketch.lnk"},
  };
  for (const auto& c : cases) {
    const TShortcutPlace place = ShortcutPlace("C:\\S", c.AppName, c.FolderKind, c.LinkName);
    EXPECT_EQ(place.OwnFolder, c.OwnFolder) << c.FolderKind << " " << c.AppName;
    EXPECT_EQ(place.Folder, c.Folder) << c.FolderKind << " " << c.AppName;
    EXPECT_EQ(place.LinkPath, c.LinkPath) << c.FolderKind << " " << c.AppName;
  }
}

} // namespace
