// Links written on POSIX must be real shell links: an independent reader (lnkinfo from
// liblnk-utils) has to find the target path, its size and its drive in them.
#include "platform/sys/ShellLink.h"

#include "common/TestSupport.h"
#include "platform/sys/Machine.h"
#include "platform/sys/WideString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

TEST(ShellLinkFileTest, LnkinfoReadsTheTargetOfASavedLink) {
  if (testing_support::CaptureCommand("command -v lnkinfo").empty())
    TESSALY_SKIP_MISSING("lnkinfo (liblnk-utils) not installed");
  testing_support::ScopedMachine machine("shelllink-file-machine");
  // A target on the machine's C: drive, in a folder with blanks, of known size.
  const std::string target = "C:\\Program Files\\Text Editor\\Editor.exe";
  std::filesystem::create_directories(sys::HostPath("C:\\") + "/Program Files/Text Editor");
  std::ofstream(sys::HostPath("C:\\Program Files\\Text Editor") + "/Editor.exe") << "12345";
  const std::string linkFile = "C:\\WINDOWS\\Desktop\\Text Editor.lnk";
  std::filesystem::create_directories(sys::HostPath("C:\\WINDOWS") + "/Desktop");

  ASSERT_TRUE(sys::Succeeded(sys::CoInitialize(nullptr)));
  sys::IShellLinkA* link = nullptr;
  sys::IPersistFile* file = nullptr;
  ASSERT_EQ(sys::CoCreateInstance(sys::CLSID_ShellLink, nullptr, sys::CLSCTX_INPROC_SERVER,
                                  sys::IID_IShellLinkA, reinterpret_cast<void**>(&link)),
            sys::S_OK);
  ASSERT_EQ(link->QueryInterface(sys::IID_IPersistFile, reinterpret_cast<void**>(&file)),
            sys::S_OK);
  ASSERT_EQ(link->SetPath(target.c_str()), sys::S_OK);
  ASSERT_EQ(file->Save(sys::StringToOleStr(linkFile).c_str(), true), sys::S_OK);
  file->Release();
  link->Release();
  sys::CoUninitialize();

  const std::string host = sys::HostPath(linkFile);
  ASSERT_TRUE(std::filesystem::exists(host));
  const std::string info = testing_support::CaptureCommand("lnkinfo '" + host + "' 2>&1");
  EXPECT_NE(info.find("Local path\t\t\t: " + target + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("File size\t\t\t: 5 bytes"), std::string::npos) << info;
  EXPECT_NE(info.find("Drive type\t\t\t: Fixed (3)"), std::string::npos) << info;
  EXPECT_EQ(info.find("Unable"), std::string::npos) << info;
}

} // namespace
