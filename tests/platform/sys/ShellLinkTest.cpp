/*
 * Creates shell link objects through COM, saves them as .lnk files and loads one back to read its
 * target. The thread has to be initialised before Create is called, and both interfaces are
 * released before CoUninitialize ends the session. SetPath gives the link its target, then the
 * file interface saves or loads that same object. Failures arrive as result codes, never as
 * exceptions.
 */
#include "platform/sys/ShellLink.h"

#include "common/TestSupport.h"
#include "platform/sys/LastError.h"
#include "platform/sys/SysUtils.h"
#include "platform/sys/WideString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class ShellLinkTest : public ::testing::Test {
protected:
  testing_support::ScopedMachine machine{"shelllink-machine"};
  void SetUp() override {
    dir = testing_support::FreshHostDir("shelllink-files");
    std::ofstream(dir + "/Editor.exe") << "program";
    folder = testing_support::WinPath(dir);
  }

  // Creates a link object as the install does and returns both interfaces.
  void Create(sys::IShellLinkA*& link, sys::IPersistFile*& file) {
    // The link interface comes from the class and the file interface from the link, so both work
    // on one object. Each holds a reference of its own, and the caller has to release both.
    ASSERT_EQ(sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER,
                                    sys::IID_IShellLinkA, reinterpret_cast<void**>(&link)),
              sys::S_OK);
    ASSERT_EQ(link->QueryInterface(sys::IID_IPersistFile, reinterpret_cast<void**>(&file)),
              sys::S_OK);
  }

  std::string dir, folder;
};

TEST_F(ShellLinkTest, CreationNeedsAnInitialisedThread) {
  // A non-null start value proves that the failed call itself clears the pointer. This test also
  // relies on the others having balanced CoInitialize with CoUninitialize, since they may run on
  // the same thread.
  void* object = reinterpret_cast<void*>(1);
  const sys::HRESULT hr = sys::CoCreateInstance(
      sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER, sys::IID_IShellLinkA, &object);
  EXPECT_EQ(hr, sys::CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_NE(sys::SysErrorMessage(static_cast<uint32_t>(hr)), "");
}

TEST_F(ShellLinkTest, SavedLinksNameTheirTargetAndOverwrite) {
  ASSERT_TRUE(sys::Succeeded(sys::CoInitialize(nullptr)));
  const std::string target = folder + "\\Editor.exe";
  const std::string linkName = folder + "\\Text Editor, Release 2.lnk";
  for (int round = 0; round < 2; ++round) { // the second save replaces the first
    sys::IShellLinkA* link = nullptr;
    sys::IPersistFile* file = nullptr;
    Create(link, file);
    ASSERT_EQ(link->SetPath(target.c_str()), sys::S_OK);
    // Save takes wide text, and the converted string is a temporary that lives until the call has
    // returned.
    EXPECT_EQ(file->Save(sys::StringToOleStr(linkName).c_str(), true), sys::S_OK);
    file->Release();
    link->Release();
  }
  EXPECT_TRUE(std::filesystem::exists(dir + "/Text Editor, Release 2.lnk"));

  // A new object has no target yet, so the path read below can only come from the saved file.
  sys::IShellLinkA* link = nullptr;
  sys::IPersistFile* file = nullptr;
  Create(link, file);
  ASSERT_EQ(file->Load(sys::StringToOleStr(linkName).c_str(), 0), sys::S_OK);
  char path[260] = {};
  EXPECT_EQ(link->GetPath(path, sizeof path), sys::S_OK);
  EXPECT_TRUE(SameText(path, target)) << path;
  file->Release();
  link->Release();
  sys::CoUninitialize();
}

TEST_F(ShellLinkTest, FailuresComeBackAsResultCodes) {
  ASSERT_TRUE(sys::Succeeded(sys::CoInitialize(nullptr)));
  void* object = nullptr;
  // An interface id stands in the place of the class id here; no class is registered under it.
  EXPECT_EQ(sys::CoCreateInstance(sys::IID_IPersistFile, nullptr, sys::CLSCTX_INPROC_SERVER,
                                  sys::IID_IShellLinkA, &object),
            sys::REGDB_E_CLASSNOTREG);
  sys::IShellLinkA* link = nullptr;
  sys::IPersistFile* file = nullptr;
  Create(link, file);
  ASSERT_EQ(link->SetPath((folder + "\\Editor.exe").c_str()), sys::S_OK);
  // Save does not create missing folders, so this link has nowhere to go although its target is
  // valid.
  const std::string missing = folder + "\\no such folder\\Editor.lnk";
  EXPECT_TRUE(sys::Failed(file->Save(sys::StringToOleStr(missing).c_str(), true)));
  file->Release();
  link->Release();
  sys::CoUninitialize();
}

} // namespace
