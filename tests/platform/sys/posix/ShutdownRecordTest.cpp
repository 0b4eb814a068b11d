// The emulated machine never restarts: it notes each request, and refuses it like
// Windows when the shutdown privilege is not enabled.
#include "platform/sys/Shutdown.h"

#include "common/TestSupport.h"
#include "platform/sys/LastError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using testing_support::ReadHostText;

// Drives the emulated shutdown calls and reads back the evidence they leave: the machine's
// shutdown.log, the last error and the previous privilege state. The helper opens the process
// token, sets the one privilege and closes the handle again; the setting stays with the process,
// which is how the later ExitWindowsEx sees it. Because that state outlives the helper, both tests
// set it explicitly before relying on it, and each works on a ScopedMachine.
void SetShutdownPrivilege(bool enable) {
  sys::HANDLE token = nullptr;
  ASSERT_TRUE(sys::OpenProcessToken(sys::GetCurrentProcess(),
                                    sys::TOKEN_ADJUST_PRIVILEGES | sys::TOKEN_QUERY, &token));
  // One entry: LUID 19 with high part 0. Attributes of 0 disable the privilege.
  sys::TOKEN_PRIVILEGES state{1, {{{19, 0}, enable ? sys::SE_PRIVILEGE_ENABLED : 0u}}};
  ASSERT_TRUE(sys::AdjustTokenPrivileges(token, false, &state, 0, nullptr, nullptr));
  sys::CloseHandle(token);
}

TEST(ShutdownRecordTest, RestartRequestsAreRecordedNeverCarriedOut) {
  testing_support::ScopedMachine machine("shutdown-record-machine");
  const std::string root = machine.HostRoot();
  SetShutdownPrivilege(false);
  // The refused request comes first, so it must be the first line of the log.
  EXPECT_FALSE(sys::ExitWindowsEx(sys::EWX_REBOOT | sys::EWX_FORCE, 0));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_PRIVILEGE_NOT_HELD);
  SetShutdownPrivilege(true);
  EXPECT_TRUE(sys::ExitWindowsEx(sys::EWX_REBOOT | sys::EWX_FORCE, 0));

  std::istringstream log(ReadHostText(root + "/shutdown.log"));
  std::string refused, accepted, extra;
  ASSERT_TRUE(static_cast<bool>(std::getline(log, refused)));
  ASSERT_TRUE(static_cast<bool>(std::getline(log, accepted)));
  // Two calls give exactly two lines; a third would mean a request noted twice.
  EXPECT_FALSE(static_cast<bool>(std::getline(log, extra)));
  // rfind from position 0 tests the start of the line. The flags are EWX_REBOOT (2) | EWX_FORCE
  // (4) = 6.
  EXPECT_EQ(refused.rfind("ExitWindowsEx flags=0x00000006 reason=0x00000000 privilege=disabled", 0),
            0u)
      << refused;
  EXPECT_NE(refused.find("result=refused"), std::string::npos) << refused;
  EXPECT_NE(accepted.find("flags=0x00000006"), std::string::npos) << accepted;
  EXPECT_NE(accepted.find("privilege=enabled"), std::string::npos) << accepted;
  EXPECT_NE(accepted.find("result=accepted"), std::string::npos) << accepted;
}

TEST(ShutdownRecordTest, ThePreviousStateListsWhatChanged) {
  testing_support::ScopedMachine machine("shutdown-record-machine");
  // Start disabled, so that enabling it below is a real change to report.
  SetShutdownPrivilege(false);
  sys::HANDLE token = nullptr;
  ASSERT_TRUE(sys::OpenProcessToken(sys::GetCurrentProcess(),
                                    sys::TOKEN_ADJUST_PRIVILEGES | sys::TOKEN_QUERY, &token));
  sys::TOKEN_PRIVILEGES wanted{1, {{{19, 0}, sys::SE_PRIVILEGE_ENABLED}}};
  sys::TOKEN_PRIVILEGES previous{};
  uint32_t length = 0;
  EXPECT_FALSE(sys::AdjustTokenPrivileges(token, false, &wanted, 4, &previous, &length));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_INSUFFICIENT_BUFFER);
  // One entry needs 4 bytes of count, 8 of LUID and 4 of attributes: 16.
  EXPECT_EQ(length, 16u);
  ASSERT_TRUE(sys::AdjustTokenPrivileges(token, false, &wanted, 16, &previous, &length));
  EXPECT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 19u);
  EXPECT_EQ(previous.Privileges[0].Attributes, 0u); // it was disabled before
  // A privilege the user does not hold is not granted, and the call says so.
  sys::TOKEN_PRIVILEGES debug{1, {{{20, 0}, sys::SE_PRIVILEGE_ENABLED}}};
  // Success alone proves nothing here; only the last error tells.
  EXPECT_TRUE(sys::AdjustTokenPrivileges(token, false, &debug, 0, nullptr, nullptr));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_NOT_ALL_ASSIGNED);
  sys::CloseHandle(token);
}

} // namespace
