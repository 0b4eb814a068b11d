#include "install/SetupScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SetupScriptTest, IntegerConversionFollowsTheFrameworkRules) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"1", true, 1},
      {" 1", true, 1},
      {"   -17", true, -17},
      {"+5", true, 5},
      {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$1F", true, 31},
      {"x10", true, 16},
      {"X10", true, 16},
      {"0x7fffffff", true, 0x7FFFFFFF},
      {"0X1a", true, 26},
      {"$80000000", false, 0},
      {"$FFFFFFFF", false, 0},
      {"-$10", false, 0},
      {"+0x10", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"x", false, 0},
      {"1 ", false, 0},
      {"\t1", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"1a", false, 0},
      {"$1G", false, 0},
      {"0", true, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 12345;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    }
  }
  try {
    StrToInt("1 ");
    FAIL() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1 ' is not a valid integer value");
  }
}

TEST(SetupScriptTest, MatchingRuleRemovesTheKeyLengthWhateverStandsBefore) {
  EXPECT_EQ(ScriptKeyPos("Folder=Desktop", ScriptKey::Folder), 1);
  EXPECT_EQ(ScriptKeyPos(" Folder=Desktop", ScriptKey::Folder), 2);
  EXPECT_EQ(ScriptKeyPos("folder=Desktop", ScriptKey::Folder), 0);
  EXPECT_EQ(ScriptValue(" Folder=Desktop", ScriptKey::Folder), "=Desktop");
  EXPECT_EQ(ScriptValue("Folder=", ScriptKey::Folder), "");
  EXPECT_EQ(ScriptValue("xFold", ScriptKey::Folder), "");
}

TSetupSettings Read(const std::string& text, std::string* title = nullptr,
                    std::string* url = nullptr) {
  TSetupSettings s;
  s.ScriptLines.SetText(text);
  TScriptFormHooks hooks;
  hooks.WindowTitle = [&](const std::string& t) {
    if (title) *title = t;
  };
  hooks.CompanyUrl = [&](const std::string& u) {
    if (url) *url = u;
  };
  ApplyScriptLines(s, hooks);
  return s;
}

TEST(SetupScriptTest, ReadsEveryKeyOfATypicalScript) {
  std::string title, url;
  const TSetupSettings s = Read("Install<Program Files=D:\\build\\App.exe\r\n"
                                "Application Name=App\r\n"
                                "Application Executable=D:\\build\\App.exe\r\n"
                                "WindowTitle=App Setup\r\n"
                                "Company URL=http://example.org/\r\n"
                                "DestinationDir=Program Files\\App\r\n"
                                "Allowuser=1\r\n"
                                "uninstall=1\r\n"
                                "Folder=Desktop\r\n"
                                "LicenseFile=C:\\Docs\\lic.txt\r\n"
                                "AutoOpen=D:\\build\\readme.exe\r\n"
                                "BitMap=0\r\n",
                                &title, &url);
  EXPECT_EQ(s.AppName, "App");
  EXPECT_EQ(s.AppExeName, "App.exe");
  EXPECT_EQ(title, "App Setup");
  EXPECT_EQ(url, "http://example.org/");
  EXPECT_EQ(s.DestinationDir, "Program Files\\App");
  EXPECT_EQ(s.AllowRunAfter, 1);
  EXPECT_EQ(s.WriteUninstall, 1);
  EXPECT_EQ(s.RestartAfter, 0);
  EXPECT_EQ(s.ShortcutFolder, "Desktop");
  EXPECT_EQ(s.LicenseFileName, "lic.txt");
  EXPECT_EQ(s.AutoOpenName, "readme.exe");
  EXPECT_EQ(s.WelcomePicture, 1);
  EXPECT_EQ(s.ScriptLines.Count(), 12);
}

TEST(SetupScriptTest, EdgeCasesOfTheKeys) {
  // Capital U is the restart flag, not the uninstall entry.
  TSetupSettings s = Read("Uninstall=1\n");
  EXPECT_EQ(s.RestartAfter, 1);
  EXPECT_EQ(s.WriteUninstall, 0);
  // An empty guarded value leaves the field; "BitMap=" alone keeps the picture off.
  s = Read("Allowuser=\rBitMap=\r");
  EXPECT_EQ(s.AllowRunAfter, 0);
  EXPECT_EQ(s.WelcomePicture, 0);
  // A value holding another key is a line of both.
  std::string title;
  s = Read("WindowTitle=Setup Folder=X", &title);
  EXPECT_EQ(title, "Setup Folder=X");
  EXPECT_EQ(s.ShortcutFolder, "itle=Setup Folder=X");
  // The later of two lines wins; AutoReboot writes the restart flag too.
  s = Read("DestinationDir=A\nDestinationDir=B\nAutoReboot=$1\n");
  EXPECT_EQ(s.DestinationDir, "B");
  EXPECT_EQ(s.RestartAfter, 1);
  // A final line break adds no empty last line; inner empty lines stay.
  s = Read("a\r\n\r\nb\r\n");
  EXPECT_EQ(s.ScriptLines.Count(), 3);
}

TEST(SetupScriptTest, AConversionErrorStopsReadingAtItsLine) {
  TSetupSettings s;
  s.ScriptLines.SetText("Application Name=First\nDestinationDir=X\nAllowuser=1 \n"
                        "Application Name=Later\n");
  // "Allowuser=1 " fails before later keys of the line and later lines apply.
  EXPECT_THROW(ApplyScriptLines(s), EConvertError);
  EXPECT_EQ(s.AppName, "First");
  EXPECT_EQ(s.DestinationDir, "X");
  EXPECT_EQ(s.AllowRunAfter, 0);
}

// Names from script lines and payload entries are reduced to a name inside the staging
// folder, or refused when none is left that Windows would take for a file.
TEST(SetupScriptTest, StagedFileNamesNeverLeaveTheStagingFolder) {
  struct Case {
    const char* Value;
    const char* Name; // "" refused
  };
  const Case cases[] = {
      {"App.exe", "App.exe"},
      {"D:\\build\\App.exe", "App.exe"},
      {"C:App.exe", "App.exe"},
      {"../../x/thesis.doc", "thesis.doc"},
      {"..\\..\\x\\tool.sh", "tool.sh"},
      {"sub/dir\\mixed.txt", "mixed.txt"},
      {"\\\\server\\share\\net.dll", "net.dll"},
      {"..hidden", "..hidden"}, // dots before a name are part of it
      {"a.b.c", "a.b.c"},
      {"CONFIG.SYS", "CONFIG.SYS"},
      {"COM10", "COM10"},
      {"LPT0.txt", "LPT0.txt"},
      {"NULL", "NULL"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"...", ""},
      {" . ", ""},
      {"x/..", ""},
      {"D:\\build\\", ""},
      {"D:", ""},
      {"/", ""},
      {"CON", ""},
      {"con", ""},
      {"nul.txt", ""},
      {"NUL .txt", ""},
      {"Aux.tar.gz", ""},
      {"prn", ""},
      {"COM1", ""},
      {"com9.exe", ""},
      {"LPT1", ""},
      {"dir\\lpt3.doc", ""},
      {"CONIN$", ""},
      {"conout$", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StagedFileName(c.Value), c.Name) << "'" << c.Value << "'";
}

// The names a setup takes from "AutoOpen=" and "Application Executable=" follow that rule:
// a refused name is none.
TEST(SetupScriptTest, ProgramNamesOfTheScriptAreStagedFileNames) {
  struct Case {
    const char* Script;
    const char* AutoOpen;
    const char* Executable;
  };
  const Case cases[] = {
      {"AutoOpen=../../x/tool.sh\nApplication Executable=..\\bin\\App.exe\n", "tool.sh", "App.exe"},
      {"AutoOpen=D:\\..\nApplication Executable=NUL\n", "", ""},
      {"AutoOpen=readme.exe\nAutoOpen=com2.txt\n", "", ""}, // the last line counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Script);
    const TSetupSettings s = Read(c.Script);
    EXPECT_EQ(s.AutoOpenName, c.AutoOpen);
    EXPECT_EQ(s.AppExeName, c.Executable);
  }
}

} // namespace
