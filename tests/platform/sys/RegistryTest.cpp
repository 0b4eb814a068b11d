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
  void SetUp() override {
    sys::TRegistry reg;
    reg.DeleteKey(kTestKey);
  }
  void TearDown() override {
    sys::TRegistry reg;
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
  EXPECT_EQ(reg.CurrentPath(), "Software\\TessalyTests\\Registry");
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("\\software\\TESSALYTESTS\\registry"));
  EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\tessalytests\\Registry", false));
}

TEST_F(RegistryTest, StringsRoundTripWithCaseInsensitiveNames) {
  {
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
  EXPECT_EQ(reg.ReadString("Missing"), "");
}

TEST_F(RegistryTest, RelativeKeysGoBelowTheCurrentKey) {
  sys::TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kTestKey, true));
  EXPECT_TRUE(reg.CreateKey("App One")); // below the current key
  EXPECT_TRUE(reg.CreateKey("App One")); // an existing key is no error
  ASSERT_TRUE(reg.OpenKey("App One", false));
  EXPECT_EQ(reg.CurrentPath(), "Software\\TessalyTests\\Registry\\App One");
  reg.WriteString("UninstallString", "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\App\"");
  reg.CloseKey();
  EXPECT_TRUE(reg.OpenKey(std::string(kTestKey) + "\\app one", false));
  EXPECT_EQ(reg.ReadString("UninstallString"),
            "C:\\WINDOWS\\tesswipe.exe \"C:\\Program Files\\App\"");
}

TEST_F(RegistryTest, WritingWithoutAnOpenKeyRaisesTheSetDataError) {
  sys::TRegistry reg;
  try {
    reg.WriteString("DisplayName", "x");
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to set data for 'DisplayName'");
  }
  ASSERT_TRUE(reg.OpenKeyReadOnly(kShellFolders));
  EXPECT_THROW(reg.WriteString("Desktop", "x"), ERegistryException);
}

TEST_F(RegistryTest, TheMachineHasShellFoldersAndTheUninstallKey) {
  sys::TRegistry user;
  ASSERT_TRUE(user.OpenKey(kShellFolders, false));
  for (const char* name : {"Desktop", "Programs", "Start Menu", "Startup", "startup"})
    EXPECT_NE(user.ReadString(name), "") << name;
  EXPECT_EQ(user.ReadString(""), ""); // the key has no unnamed value

  sys::TRegistry machine;
  machine.SetRootKey(sys::HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(machine.KeyExists("Software\\Microsoft\\Windows\\CurrentVersion\\uninstall"));
}

} // namespace
