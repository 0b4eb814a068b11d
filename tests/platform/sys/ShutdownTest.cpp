/*
 * Walks through the token steps that come before a restart: open the process token, look up the
 * privilege's id, then enable it in the token. Each step feeds the next, and the rights asked for
 * when opening decide whether the last one is allowed.
 */
#include "platform/sys/Shutdown.h"

#include "common/TestSupport.h"
#include "platform/sys/LastError.h"

#include <gtest/gtest.h>

namespace {

// The restart routine's token steps, as they run on a real system too (the restart
// request itself is tested on the emulated machine only).
TEST(ShutdownTest, TheShutdownPrivilegeCanBeEnabledWithAOneEntryRecord) {
  testing_support::ScopedMachine machine("shutdown-machine");
  sys::HANDLE token = nullptr;
  ASSERT_TRUE(sys::OpenProcessToken(sys::GetCurrentProcess(),
                                    sys::TOKEN_ADJUST_PRIVILEGES | sys::TOKEN_QUERY, &token));
  sys::LUID luid{};
  ASSERT_TRUE(sys::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &luid));
  EXPECT_EQ(luid.LowPart, 19u);
  EXPECT_EQ(luid.HighPart, 0);

  sys::TOKEN_PRIVILEGES wanted{1, {{luid, sys::SE_PRIVILEGE_ENABLED}}};
  sys::TOKEN_PRIVILEGES previous{};
  uint32_t length = 0;
  // The buffer length is the size of a record with one entry, which is enough because only one
  // privilege is changed.
  ASSERT_TRUE(
      sys::AdjustTokenPrivileges(token, false, &wanted, sizeof previous, &previous, &length));
  // The call can return true without having assigned the privilege, so only the last error shows
  // full success.
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_SUCCESS);
  // The count is 0 when the privilege was enabled already, as only changed entries are reported.
  EXPECT_LE(previous.PrivilegeCount, 1u); // the one record is room enough
  EXPECT_TRUE(sys::CloseHandle(token));

  EXPECT_FALSE(sys::LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_NO_SUCH_PRIVILEGE);
}

TEST(ShutdownTest, AdjustingNeedsTheAdjustRight) {
  testing_support::ScopedMachine machine("shutdown-machine");
  sys::HANDLE token = nullptr;
  // Opened for queries only: the lookup needs no token and still works, but the adjustment is
  // refused.
  ASSERT_TRUE(sys::OpenProcessToken(sys::GetCurrentProcess(), sys::TOKEN_QUERY, &token));
  sys::LUID luid{};
  ASSERT_TRUE(sys::LookupPrivilegeValueA("", "SeShutdownPrivilege", &luid));
  sys::TOKEN_PRIVILEGES wanted{1, {{luid, sys::SE_PRIVILEGE_ENABLED}}};
  EXPECT_FALSE(sys::AdjustTokenPrivileges(token, false, &wanted, 0, nullptr, nullptr));
  EXPECT_EQ(sys::GetLastError(), sys::ERROR_ACCESS_DENIED);
  sys::CloseHandle(token);
}

} // namespace
