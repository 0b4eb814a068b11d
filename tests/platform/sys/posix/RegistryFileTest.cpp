#include "platform/sys/Registry.h"

#include "common/TestSupport.h"
#include "platform/sys/Machine.h"
#include "platform/sys/posix/RegistryFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using testing_support::ReadHostText;
using testing_support::WriteHostText;

class RegistryFileTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"registry-file-machine"};
  const std::string root = machine.HostRoot();
};

TEST_F(RegistryFileTest, ANewMachineIsSeededReadablyWithExistingFolders) {
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          false));
  const std::string startup = reg.ReadString("Startup");
  EXPECT_EQ(startup, "C:\\WINDOWS\\Start Menu\\Programs\\StartUp");
  EXPECT_TRUE(std::filesystem::is_directory(sys::HostPath(startup)));
  EXPECT_TRUE(std::filesystem::is_directory(sys::HostPath(reg.ReadString("Desktop"))));
  const std::string text = ReadHostText(root + "/registry.reg");
  EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
  EXPECT_NE(
      text.find("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall]"),
      std::string::npos);
  EXPECT_NE(text.find("\"Desktop\"=\"C:\\\\WINDOWS\\\\Desktop\""), std::string::npos);
}

TEST_F(RegistryFileTest, ATestCanSeedTheFileAndOtherValueKindsSurviveARewrite) {
  WriteHostText(root + "/registry.reg", "REGEDIT4\r\n\r\n; seeded by a test\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Vendor]\r\n"
                                        "\"Path\"=\"C:\\\\Apps\\\\\\\"quoted\\\"\"\r\n"
                                        "\"Count\"=dword:0000002a\r\n"
                                        "\"Blob\"=hex:01,02,\\\r\n  03,04\r\n"
                                        "@=\"default\"\r\n");
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\vendor", false));
  EXPECT_EQ(reg.ReadString("Path"), "C:\\Apps\\\"quoted\"");
  EXPECT_EQ(reg.ReadString(""), "default");
  try {
    reg.ReadString("Count");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'Count'");
  }
  reg.WriteString("New", "value");
  const std::string text = ReadHostText(root + "/registry.reg");
  EXPECT_NE(text.find("\"Count\"=dword:0000002a\n"), std::string::npos);
  EXPECT_NE(text.find("\"Blob\"=hex:01,02,03,04\n"), std::string::npos);
  EXPECT_NE(text.find("\"New\"=\"value\"\n"), std::string::npos);
}

TEST_F(RegistryFileTest, ADamagedFileGivesAClearErrorAndIsLeftAlone) {
  const char* const damaged[] = {
      "",                                                       // empty
      "REGEDIT5\n",                                             // wrong header
      "REGEDIT4\n\"Orphan\"=\"x\"\n",                           // value outside a key
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\n",               // unterminated key
      "REGEDIT4\n[HKEY_NOWHERE\\Software]\n",                   // unknown root
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=\"open\n",    // unterminated string
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=\"a\\qb\"\n", // bad escape
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=float:1\n",   // unknown type
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"\n",           // no "="
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=\\\n",        // continuation into nothing
  };
  for (const char* text : damaged) {
    WriteHostText(root + "/registry.reg", text);
    sys::TRegistry reg;
    try {
      reg.OpenKey("\\A", true);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ERegistryException& e) {
      EXPECT_NE(e.Message().find("registry.reg is damaged (line "), std::string::npos)
          << e.Message();
    }
    EXPECT_EQ(ReadHostText(root + "/registry.reg"), text);
  }
}

void DieBeforeReplace() {
  _exit(7);
}

TEST_F(RegistryFileTest, AWriterKilledBeforeTheRenameLeavesTheOldContent) {
  {
    sys::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor", true));
    reg.WriteString("Value", "old");
  }
  const std::string before = ReadHostText(root + "/registry.reg");
  EXPECT_EXIT(
      {
        sys::registry::SetBeforeReplaceHook(&DieBeforeReplace);
        sys::TRegistry reg;
        reg.OpenKey("\\Software\\Vendor", false);
        reg.WriteString("Value", "new");
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(ReadHostText(root + "/registry.reg"), before);
  EXPECT_NE(ReadHostText(root + "/registry.reg.tmp").find("\"Value\"=\"new\""), std::string::npos)
      << "the writer did not get as far as the temporary file";
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor", false));
  EXPECT_EQ(reg.ReadString("Value"), "old");
  reg.WriteString("Value", "newer"); // a stale temporary file is no obstacle
  EXPECT_EQ(reg.ReadString("Value"), "newer");
}

TEST_F(RegistryFileTest, AMachineKeyUserCannotChangeTheMachineKey) {
  WriteHostText(root + "/registry.readonly", "HKEY_LOCAL_MACHINE\n");
  sys::TRegistry reg;
  reg.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\uninstall", false));
  try {
    reg.CreateKey("App");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to create key App");
  }
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Microsoft\\Windows\\CurrentVersion"));
  EXPECT_EQ(reg.ReadString("ProgramFilesDir"), "C:\\Program Files");
  EXPECT_FALSE(reg.KeyExists("App"));

  sys::TRegistry user; // the user's own key stays writable
  ASSERT_TRUE(user.OpenKey("\\Software\\Vendor", true));
  user.WriteString("x", "y");
  EXPECT_EQ(user.ReadString("x"), "y");
}

} // namespace
