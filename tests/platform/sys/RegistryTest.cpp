/*
 * Drives TRegistry through keys, strings, integers and deletions, with the written values mostly
 * kept below one test key. A registry object has a root and at most one current key; OpenKey moves
 * it, and values are read, written and deleted there. A path with a leading backslash starts at
 * the root, one without it at the current key. Failed opens and deletions return false, while
 * refused writes and reads of the wrong type raise ERegistryException. Several tests read back
 * through a second object, so the result cannot come from state held in the first.
 */
#include "platform/sys/Registry.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

const char* const kShellFolders =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kTestKey = "\\Software\\TessalyTests\\Registry";

class RegistryTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"registry-machine"};
  // Clears what an interrupted run may have left, since some tests expect the key to be absent.
  // The result is ignored because the key normally does not exist yet.
  void SetUp() override {
    sys::TRegistry reg;
    reg.DeleteKey(kTestKey);
  }
  void TearDown() override {
    sys::TRegistry reg;
    // One level higher than in SetUp, so the parent that OpenKey created on the way goes too.
    reg.DeleteKey("\\Software\\TessalyTests");
  }
};

TEST_F(RegistryTest, OpensWithoutCreatingOnlyWhatExists) {
  sys::TRegistry reg;
  EXPECT_EQ(reg.RootKey(), sys::HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.OpenKey(kTestKey, false));
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_FALSE(reg.KeyExists(kTestKey));
  ASSERT_TRUE(reg.OpenKey(kTestKey, true));
  // The current path drops the leading backslash and keeps the case in which the key was created.
  EXPECT_EQ(reg.CurrentPath(), "Software\\TessalyTests\\Registry");
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("\\software\\TESSALYTESTS\\registry"));
  EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\tessalytests\\Registry", false));
}

TEST_F(RegistryTest, StringsRoundTripWithCaseInsensitiveNames) {
  {
    // The scope ends the writing object, and with it its open key, before another one reads the
    // values back.
    sys::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kTestKey, true));
    reg.WriteString("DisplayName", "Text \"Editor\" C:\\Program Files\\Editor");
    reg.WriteString("", "default value");
    reg.WriteString("DISPLAYNAME", "Editor 2"); // the same value, other case
  }
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\tessalytests\\REGISTRY", false));
  EXPECT_EQ(reg.ReadString("displayname"), "Editor 2");
  EXPECT_EQ(reg.ReadString(""), "default value");
  EXPECT_TRUE(reg.ValueExists("DisplayName"));
  EXPECT_FALSE(reg.ValueExists("Missing"));
  // A missing string reads as empty text, the same as a stored empty one; ValueExists tells the
  // two apart.
  EXPECT_EQ(reg.ReadString("Missing"), "");
}

TEST_F(RegistryTest, RelativeKeysGoBelowTheCurrentKey) {
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kTestKey, true));
  EXPECT_TRUE(reg.CreateKey("App One")); // below the current key
  EXPECT_TRUE(reg.CreateKey("App One")); // an existing key is no error
  // Opening a relative path moves the current key one level down, so the write below lands in App
  // One and not in the test key.
  ASSERT_TRUE(reg.OpenKey("App One", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\TessalyTests\\Registry\\App One");
  reg.WriteString("UninstallString", "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\App\"");
  reg.CloseKey();
  // After CloseKey there is no current key to start from, hence the full path with its leading
  // backslash.
  EXPECT_TRUE(reg.OpenKey(std::string(kTestKey) + "\\app one", false));
  EXPECT_EQ(reg.ReadString("UninstallString"),
            "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\App\"");
}

TEST_F(RegistryTest, WritingWithoutAnOpenKeyRaisesTheSetDataError) {
  sys::TRegistry reg;
  try {
    reg.WriteString("DisplayName", "x");
    // Reached only when the write raised nothing. FAIL records the failure and returns without
    // throwing, so the handler below does not see it.
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to set data for 'DisplayName'");
  }
  // Now a key is open, but only for reading: a write needs an open key and the right to write to
  // it.
  ASSERT_TRUE(reg.OpenKeyReadOnly(kShellFolders));
  EXPECT_THROW(reg.WriteString("Desktop", "x"), ERegistryException);
}

// The message of the ERegistryException that call raises, "" when it raises none.
template <class F> std::string RegistryError(F call) {
  // Only ERegistryException is turned into text; an exception of another kind goes on to the test
  // framework and fails the test.
  try {
    call();
  } catch (const ERegistryException& e) {
    return e.Message();
  }
  return "";
}

TEST_F(RegistryTest, IntegersRoundTripTheirWholeRange) {
  // The values sit around the sign bit: 0x7FFFFFFF is the largest without it and 0x80000000 the
  // smallest with it, so a signed or narrowed conversion on the way would show.
  const struct {
    const char* Name;
    uint32_t Value;
  } cases[] = {
      {"Zero", 0},
      {"One", 1},
      {"Answer", 42},
      {"HighBitClear", 0x7FFFFFFF},
      {"HighBit", 0x80000000},
      {"Max", 0xFFFFFFFF},
      {"Mixed", 0x12AB34CD},
  };
  {
    sys::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kTestKey, true));
    for (const auto& c : cases)
      reg.WriteInteger(c.Name, c.Value);
    reg.WriteInteger("Replaced", 1);
    reg.WriteInteger("REPLACED", 0xFFFFFFFF); // the same value, other case
    reg.WriteInteger("", 7);                  // the unnamed value
  }
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\tessalytests\\registry"));
  for (const auto& c : cases)
    EXPECT_EQ(reg.ReadInteger(c.Name), c.Value) << c.Name;
  EXPECT_EQ(reg.ReadInteger("replaced"), 0xFFFFFFFFu);
  EXPECT_EQ(reg.ReadInteger(""), 7u);
}

TEST_F(RegistryTest, StringsAndIntegersAreToldApart) {
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kTestKey, true));
  reg.WriteString("Text", "42"); // a number in a string is still a string
  reg.WriteString("Empty", "");
  reg.WriteInteger("Number", 42);
  reg.WriteInteger("Nothing", 0);
  // Each row picks the reader that does not fit the stored type. Missing is tried as an integer
  // only, because ReadString answers it with empty text while ReadInteger raises.
  const struct {
    const char* Name;
    bool AsInteger; // ReadInteger, else ReadString
  } wrong[] = {
      {"Text", true}, {"Empty", true}, {"Number", false}, {"Nothing", false}, {"Missing", true},
  };
  for (const auto& c : wrong) {
    const std::string name = c.Name;
    const std::string error = c.AsInteger ? RegistryError([&] { reg.ReadInteger(name); })
                                          : RegistryError([&] { reg.ReadString(name); });
    EXPECT_EQ(error, "Invalid data type for '" + name + "'")
        << name << (c.AsInteger ? " as an integer" : " as a string");
  }
  // The right reader still answers: the failed reads changed nothing.
  EXPECT_EQ(reg.ReadString("Text"), "42");
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_EQ(reg.ReadInteger("Number"), 42u);
  EXPECT_EQ(reg.ReadInteger("Nothing"), 0u);

  // Writing the other kind under the same name replaces the value and its type.
  reg.WriteInteger("TEXT", 5);
  reg.WriteString("number", "five");
  // TEXT and Text name one value, so the integer 5 has taken the place of the string 42, and the
  // string reader that worked above must now fail.
  EXPECT_EQ(reg.ReadInteger("Text"), 5u);
  EXPECT_EQ(reg.ReadString("Number"), "five");
  EXPECT_EQ(RegistryError([&] { reg.ReadString("Text"); }), "Invalid data type for 'Text'");
  EXPECT_EQ(RegistryError([&] { reg.ReadInteger("Number"); }), "Invalid data type for 'Number'");
}

TEST_F(RegistryTest, IntegersNeedAnOpenWritableKey) {
  sys::TRegistry reg;
  EXPECT_EQ(RegistryError([&] { reg.WriteInteger("Count", 1); }), "Failed to set data for 'Count'");
  // Without a current key a read raises the same message as for a missing or mistyped value; only
  // writes have the set-data message.
  EXPECT_EQ(RegistryError([&] { reg.ReadInteger("Count"); }), "Invalid data type for 'Count'");
  ASSERT_TRUE(reg.OpenKeyReadOnly(kShellFolders));
  EXPECT_EQ(RegistryError([&] { reg.WriteInteger("Desktop", 1); }),
            "Failed to set data for 'Desktop'");
  EXPECT_NE(reg.ReadString("Desktop"), ""); // still the string
}

TEST_F(RegistryTest, DeleteValueRemovesJustThatValue) {
  sys::TRegistry reg;
  EXPECT_FALSE(reg.DeleteValue("Anything")); // no current key
  ASSERT_TRUE(reg.OpenKey(kTestKey, true));
  reg.WriteString("Text", "kept");
  reg.WriteInteger("Number", 42);
  reg.WriteInteger("Other", 9);
  reg.WriteString("", "default");
  ASSERT_TRUE(reg.CreateKey("Sub"));

  EXPECT_TRUE(reg.DeleteValue("NUMBER")); // names are not case-sensitive
  EXPECT_FALSE(reg.ValueExists("Number"));
  EXPECT_FALSE(reg.DeleteValue("Number")); // already gone
  EXPECT_FALSE(reg.DeleteValue("Missing"));
  // Sub exists as a key below the current one. Values and subkeys have separate names, so
  // DeleteValue finds nothing and the key must still be there at the end.
  EXPECT_FALSE(reg.DeleteValue("Sub")); // a subkey is no value
  EXPECT_TRUE(reg.DeleteValue(""));
  EXPECT_FALSE(reg.ValueExists(""));
  EXPECT_EQ(RegistryError([&] { reg.ReadInteger("Number"); }), "Invalid data type for 'Number'");

  sys::TRegistry other; // what is left, seen afresh
  ASSERT_TRUE(other.OpenKey(kTestKey, false));
  EXPECT_FALSE(other.ValueExists("Number"));
  EXPECT_EQ(other.ReadString("Text"), "kept");
  EXPECT_EQ(other.ReadInteger("Other"), 9u);
  EXPECT_TRUE(other.KeyExists("Sub"));

  // A key opened for reading keeps its values.
  ASSERT_TRUE(other.OpenKeyReadOnly(kTestKey));
  EXPECT_FALSE(other.DeleteValue("Text"));
  // The first object still has the key open and sees the value that the read-only one could not
  // delete.
  EXPECT_EQ(reg.ReadString("Text"), "kept");
}

TEST_F(RegistryTest, TheMachineHasShellFoldersAndTheUninstallKey) {
  sys::TRegistry user;
  ASSERT_TRUE(user.OpenKey(kShellFolders, false));
  for (const char* name : {"Desktop", "Programs", "Start Menu", "Startup", "startup"})
    EXPECT_NE(user.ReadString(name), "") << name;
  EXPECT_EQ(user.ReadString(""), ""); // the key has no unnamed value

  sys::TRegistry machine;
  machine.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  // A new object has no current key, so this path starts at the root even without a leading
  // backslash. The key name is given in another case on purpose.
  EXPECT_TRUE(machine.KeyExists("Software\\Microsoft\\Windows\\CurrentVersion\\uninstall"));
}

} // namespace
