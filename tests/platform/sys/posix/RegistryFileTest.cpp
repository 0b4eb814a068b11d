/*
 * Checks how registry keys and values are kept in registry.reg, a REGEDIT4 text file under the
 * emulated machine's host root. The tests work from both ends: they write the file as text and
 * read it through TRegistry, or change values through TRegistry and inspect the resulting text.
 * Text replaced between two TRegistry objects is picked up without a machine reset. Where
 * persistence itself is in question, the writing happens in a child process, so the parent can
 * learn the values only from the file.
 */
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

// The order of the members matters: root is initialised from machine, so machine has to be
// declared first.
class RegistryFileTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"registry-file-machine"};
  const std::string root = machine.HostRoot();
};

TEST_F(RegistryFileTest, ANewMachineIsSeededReadablyWithExistingFolders) {
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          false));
  // Nothing has been written yet, so these values come from the seeding of a new machine.
  const std::string startup = reg.ReadString("Startup");
  EXPECT_EQ(startup, "C:\\WINDOWS\\Start Menu\\Programs\\StartUp");
  EXPECT_TRUE(std::filesystem::is_directory(sys::HostPath(startup)));
  EXPECT_TRUE(std::filesystem::is_directory(sys::HostPath(reg.ReadString("Desktop"))));
  const std::string text = ReadHostText(root + "/registry.reg");
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u);
  EXPECT_NE(
      text.find("[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall]"),
      std::string::npos);
  // Backslashes are doubled in the file, so C:\WINDOWS\Desktop is stored with two at each
  // separator.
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
  // The file spells the key Software\Vendor; key names match without regard to case.
  ASSERT_TRUE(reg.OpenKey("\\software\\vendor", false));
  // In the file this is C:\\Apps\\\"quoted\": each escaped pair yields one character, a backslash
  // or a quote.
  EXPECT_EQ(reg.ReadString("Path"), "C:\\Apps\\\"quoted\"");
  // The empty name stands for the key's default value, written as @ in the file.
  EXPECT_EQ(reg.ReadString(""), "default");
  try {
    reg.ReadString("Count");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'Count'");
  }
  // Writing one value rewrites the whole file, which puts the values TRegistry did not touch to
  // the test as well.
  reg.WriteString("New", "value");
  const std::string text = ReadHostText(root + "/registry.reg");
  EXPECT_NE(text.find("\"Count\"=dword:0000002a\n"), std::string::npos);
  // The hex data was seeded over two lines with a continuation backslash; it comes back joined on
  // one line, with a plain newline in place of CR LF.
  EXPECT_NE(text.find("\"Blob\"=hex:01,02,03,04\n"), std::string::npos);
  EXPECT_NE(text.find("\"New\"=\"value\"\n"), std::string::npos);
}

// The child leaves through _exit, which runs no destructors or exit handlers, so each write must
// have reached the file by the time its call returned.
TEST_F(RegistryFileTest, IntegersAreRegeditDwordsThatAnotherProcessReadsBack) {
  // A separate process writes, so nothing it knew can help this one read.
  EXPECT_EXIT(
      {
        sys::TRegistry reg;
        reg.OpenKey("\\Software\\Vendor", true);
        reg.WriteInteger("Count", 42);
        reg.WriteInteger("Max", 0xFFFFFFFF);
        reg.WriteInteger("Zero", 0);
        reg.WriteInteger("Count", 0x2b); // rewritten in place, not added
        reg.WriteString("Name", "x");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::string text = ReadHostText(root + "/registry.reg");
  // Count was written first and again after Zero, yet it is still at the top with its new number:
  // a rewrite keeps the value's place.
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Vendor]\n"
                      "\"Count\"=dword:0000002b\n"
                      "\"Max\"=dword:ffffffff\n"
                      "\"Zero\"=dword:00000000\n"
                      "\"Name\"=\"x\"\n"),
            std::string::npos)
      << text;

  // Drops what this process holds of the machine, so the reads below start from the file.
  sys::ResetMachine();
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor", false));
  EXPECT_EQ(reg.ReadInteger("Count"), 0x2bu);
  EXPECT_EQ(reg.ReadInteger("Max"), 0xFFFFFFFFu);
  EXPECT_EQ(reg.ReadInteger("Zero"), 0u);
  // Neither kind is converted to the other: a number is not read as text, nor text as a number.
  EXPECT_THROW(reg.ReadString("Count"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Name"), ERegistryException);

  // Rewriting the file for other changes keeps the numbers numbers.
  reg.WriteString("Other", "y");
  // The name matches Zero despite its case, and the file keeps the spelling it was first written
  // with.
  reg.WriteInteger("zero", 1);
  EXPECT_TRUE(reg.DeleteValue("Max"));
  text = ReadHostText(root + "/registry.reg");
  EXPECT_NE(text.find("\"Count\"=dword:0000002b\n\"Zero\"=dword:00000001\n\"Name\"=\"x\"\n"
                      "\"Other\"=\"y\"\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\"Max\""), std::string::npos) << text;
  EXPECT_EQ(reg.ReadInteger("Count"), 0x2bu);
}

TEST_F(RegistryFileTest, SeededDwordsAreReadInTheFormsRegeditTakes) {
  const struct {
    const char* Data; // the text after "=" in the file
    bool IsDword;
    uint32_t Value;
  } cases[] = {
      {"dword:0000002a", true, 42},
      {"dword:0000002A", true, 42}, // upper-case digits
      {"dword:2a", true, 42},       // fewer than eight digits
      {"dword:FFFFFFFF", true, 0xFFFFFFFF},
      {"hex(4):2a,00,00,00", true, 42}, // REG_DWORD as bytes, least significant first
      {"hex(4):04,03,02,01", true, 0x01020304},
      {"hex(4):2a,00,00", false, 0},       // three bytes are no DWORD
      {"hex(4):2a,00,00,00,00", false, 0}, // nor are five
      {"hex:2a,00,00,00", false, 0},       // REG_BINARY
      {"hex(5):00,00,00,2a", false, 0},    // REG_DWORD_BIG_ENDIAN
      {"\"42\"", false, 0},                // a string
  };
  for (const auto& c : cases) {
    // Each round replaces the file with a single value V and opens it through a new TRegistry.
    WriteHostText(root + "/registry.reg",
                  std::string("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vendor]\n\"V\"=") +
                      c.Data + "\n");
    sys::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor", false)) << c.Data;
    if (c.IsDword) {
      EXPECT_EQ(reg.ReadInteger("V"), c.Value) << c.Data;
      EXPECT_THROW(reg.ReadString("V"), ERegistryException) << c.Data;
    } else {
      try {
        reg.ReadInteger("V");
        ADD_FAILURE() << "read as a DWORD: " << c.Data;
      } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'V'") << c.Data;
      }
    }
    // A rewrite keeps the value's text as it was.
    reg.WriteString("W", "w");
    // An untouched value keeps its seeded spelling: dword:2a is not padded to dword:0000002a, and
    // hex(4) does not turn into dword.
    EXPECT_NE(ReadHostText(root + "/registry.reg").find(std::string("\"V\"=") + c.Data + "\n"),
              std::string::npos)
        << c.Data;
  }
}

TEST_F(RegistryFileTest, ADamagedFileGivesAClearErrorAndIsLeftAlone) {
  const char* const damaged[] = {
      "",                                                             // empty
      "REGEDIT5\n",                                                   // wrong header
      "REGEDIT4\n\"Orphan\"=\"x\"\n",                                 // value outside a key
      "REGEDIT4\n[HKEY_CURRENT_USER\\Software\n",                     // unterminated key
      "REGEDIT4\n[HKEY_NOWHERE\\Software]\n",                         // unknown root
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=\"open\n",          // unterminated string
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=\"a\\qb\"\n",       // bad escape
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=float:1\n",         // unknown type
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"\n",                 // no "="
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=\\\n",              // continuation into nothing
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=dword:\n",          // dword without digits
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=dword:123456789\n", // more than 32 bits
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=dword:0000002g\n",  // no hex digit
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=dword:-1\n",        // signed
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"Name\"=dword:2a ;x\n",     // trailing text
  };
  for (const char* text : damaged) {
    WriteHostText(root + "/registry.reg", text);
    sys::TRegistry reg;
    try {
      // Creation is allowed here, so a loader that accepted the text would go on to add the key;
      // the error has to come before anything is written.
      reg.OpenKey("\\A", true);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ERegistryException& e) {
      // Only the text up to the line number is compared, since the number differs from case to
      // case.
      EXPECT_NE(e.Message().find("registry.reg is damaged (line "), std::string::npos)
          << e.Message();
    }
    EXPECT_EQ(ReadHostText(root + "/registry.reg"), text);
  }
}

// Exits with a code of its own, so that the parent can tell the hook was reached and the child did
// not simply finish.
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
  // The new content goes to a temporary file first and replaces the old one by a rename, so a
  // death between the two steps leaves registry.reg byte for byte as it was.
  EXPECT_EQ(ReadHostText(root + "/registry.reg"), before);
  EXPECT_NE(ReadHostText(root + "/registry.reg.tmp").find("\"Value\"=\"new\""), std::string::npos)
      << "the writer did not get as far as the temporary file";
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor", false));
  // The leftover temporary file already holds "new", but reading ignores it.
  EXPECT_EQ(reg.ReadString("Value"), "old");
  reg.WriteString("Value", "newer"); // a stale temporary file is no obstacle
  EXPECT_EQ(reg.ReadString("Value"), "newer");
}

TEST_F(RegistryFileTest, AMachineKeyUserCannotChangeTheMachineKey) {
  // Each root named in this file refuses changes, as if the user lacked the rights to it.
  WriteHostText(root + "/registry.readonly", "HKEY_LOCAL_MACHINE\n");
  sys::TRegistry reg;
  reg.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  // The Uninstall key exists from the seeding, so the refusal is about access: OpenKey asks for
  // writing as well, while OpenKeyReadOnly below succeeds under the same root.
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
  // No root key is set here, so the default HKEY_CURRENT_USER applies, which registry.readonly
  // does not list.
  ASSERT_TRUE(user.OpenKey("\\Software\\Vendor", true));
  user.WriteString("x", "y");
  EXPECT_EQ(user.ReadString("x"), "y");
}

} // namespace
