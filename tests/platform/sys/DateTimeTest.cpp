/*
 * Checks the conversions between calendar fields, TDateTime values and packed DOS dates, at
 * ordinary values and at the ends of their ranges. A TDateTime is a count of days from 30 December
 * 1899 with the time of day as its fraction, so the tests join a date and a time by adding them.
 * Expected DOS values are packed by a local helper, not by the code under test.
 */
#include "platform/sys/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace {

// Packs the date into the high half and the time into the low one: 1980-01-01 00:00:00 gives 0x21
// and 0, so 0x00210000. Seconds are halved, so 31 packs as 30. Fields are not checked, which lets
// the tests build invalid dates; years must lie in 1980 to 2107, and from 2044 on the result is
// negative.
int32_t Dos(int y, int mo, int d, int h, int mi, int s) {
  const uint32_t date = static_cast<uint32_t>(((y - 1980) << 9) | (mo << 5) | d);
  const uint32_t time = static_cast<uint32_t>((h << 11) | (mi << 5) | (s / 2));
  return static_cast<int32_t>((date << 16) | time);
}

} // namespace

TEST(DateTime, EncodeDateKnownDays) {
  struct Case {
    int Y, M, D;
    double Expected;
  };
  const Case cases[] = {
      {1899, 12, 30, 0},     {1899, 12, 29, -1},   {1900, 1, 1, 2},
      {1980, 1, 1, 29221},   {2000, 2, 29, 36585}, {2000, 3, 1, 36586},
      {2107, 12, 31, 75971}, {1, 1, 1, -693593},   {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    // No row expects this value, so a call that returns true without setting t fails.
    TDateTime t = -12345;
    ASSERT_TRUE(TryEncodeDate(c.Y, c.M, c.D, t)) << c.Y << "-" << c.M << "-" << c.D;
    EXPECT_EQ(t, c.Expected) << c.Y << "-" << c.M << "-" << c.D;
  }
  TDateTime t;
  // 1900 is no leap year, being divisible by 100 but not by 400, while 2000 above is one.
  for (auto [y, m, d] : {std::tuple{1900, 2, 29},
                         {2001, 2, 29},
                         {2024, 4, 31},
                         {2024, 13, 1},
                         {2024, 0, 1},
                         {2024, 1, 0},
                         {0, 1, 1},
                         {10000, 1, 1}})
    EXPECT_FALSE(TryEncodeDate(y, m, d, t)) << y << "-" << m << "-" << d;
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, t));
}

TEST(DateTime, EncodeTimeBounds) {
  TDateTime t;
  ASSERT_TRUE(TryEncodeTime(12, 0, 0, 0, t));
  EXPECT_DOUBLE_EQ(t, 0.5);
  EXPECT_TRUE(TryEncodeTime(23, 59, 59, 999, t));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, t));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, t));
}

TEST(DateTime, DecodeRoundTripsAndNegativeDays) {
  int y, mo, d, h, mi, s, ms;
  TDateTime date, time;
  ASSERT_TRUE(TryEncodeDate(2024, 2, 29, date));
  ASSERT_TRUE(TryEncodeTime(23, 59, 58, 500, time));
  DecodeDateTime(date + time, y, mo, d, h, mi, s, ms);
  EXPECT_EQ(std::tuple(y, mo, d, h, mi, s, ms), std::tuple(2024, 2, 29, 23, 59, 58, 500));
  // Before the epoch the time of day is the fraction's magnitude: -1.25 is
  // 29 December 1899, 06:00.
  DecodeDateTime(-1.25, y, mo, d, h, mi, s, ms);
  EXPECT_EQ(std::tuple(y, mo, d, h, mi, s, ms), std::tuple(1899, 12, 29, 6, 0, 0, 0));
  // A fraction that rounds up to midnight is the next day, never hour 24.
  DecodeDateTime(date + 0.99999999999, y, mo, d, h, mi, s, ms);
  // The sum is about a microsecond short of midnight, so rounding to milliseconds gives a full
  // day, which must carry past 29 February into March.
  EXPECT_EQ(std::tuple(y, mo, d, h, mi, s, ms), std::tuple(2024, 3, 1, 0, 0, 0, 0));
  // Values without a date are pinned to the ends of the calendar.
  DecodeDateTime(1e300, y, mo, d, h, mi, s, ms);
  EXPECT_EQ(std::tuple(y, mo, d), std::tuple(9999, 12, 31));
  // Comparisons with NaN are false, so a plain range check may let it through; it has to end at
  // the lowest date.
  DecodeDateTime(std::nan(""), y, mo, d, h, mi, s, ms);
  EXPECT_EQ(std::tuple(y, mo, d), std::tuple(1, 1, 1));
}

TEST(DateTime, DosDateTimeConversions) {
  TDateTime t;
  ASSERT_TRUE(TryFileDateToDateTime(0x00210000, t)); // 1980-01-01 00:00:00
  EXPECT_EQ(t, 29221);
  ASSERT_TRUE(TryFileDateToDateTime(Dos(2107, 12, 31, 23, 59, 58), t));
  EXPECT_EQ(DateTimeToFileDate(t), Dos(2107, 12, 31, 23, 59, 58));
  // Invalid fields: month 0 or 13, day 0, 30 February, hour 24, minute 60, 62 seconds.
  for (int32_t bad :
       {0, Dos(2000, 0, 1, 0, 0, 0), Dos(2000, 13, 1, 0, 0, 0), Dos(2000, 1, 0, 0, 0, 0),
        Dos(2001, 2, 29, 0, 0, 0), Dos(2000, 1, 1, 24, 0, 0), Dos(2000, 1, 1, 0, 60, 0),
        Dos(2000, 1, 1, 0, 0, 62)}) {
    EXPECT_FALSE(TryFileDateToDateTime(bad, t)) << std::hex << bad;
    EXPECT_THROW(FileDateToDateTime(bad), EConvertError) << std::hex << bad;
  }
  // Round trip, odd seconds truncated to the 2-second grid.
  TDateTime d, tm;
  ASSERT_TRUE(TryEncodeDate(2019, 7, 14, d));
  ASSERT_TRUE(TryEncodeTime(13, 45, 31, 999, tm));
  const int32_t dos = DateTimeToFileDate(d + tm);
  // 31.999 seconds go down to 30, not up to the nearer 32.
  EXPECT_EQ(dos, Dos(2019, 7, 14, 13, 45, 30));
  EXPECT_DOUBLE_EQ(FileDateToDateTime(dos), d + (13 * 3600 + 45 * 60 + 30) / 86400.0);
  // Outside the DOS range the value is pinned to the nearest end.
  ASSERT_TRUE(TryEncodeDate(1979, 12, 31, d));
  // Pinning replaces the time as well: the 18:00 of the 0.75 is dropped.
  EXPECT_EQ(DateTimeToFileDate(d + 0.75), 0x00210000);
  ASSERT_TRUE(TryEncodeDate(2108, 1, 1, d));
  EXPECT_EQ(DateTimeToFileDate(d), Dos(2107, 12, 31, 23, 59, 58));
}
