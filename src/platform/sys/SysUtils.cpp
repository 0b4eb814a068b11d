/*
 * Formats and compares text, splits Windows paths and converts between calendar fields, TDateTime
 * day counts and packed DOS stamps. Letter case is folded for ASCII alone, and paths are split at
 * backslash and colon, not at a forward slash. Both date directions meet in a pair of inverse
 * civil-date routines; encoding refuses bad fields, while decoding pins values far out of range.
 * The DOS conversions are built on these. No function keeps state between calls.
 */
#include "platform/sys/SysUtils.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

// The first pass measures, the second writes. Each vsnprintf call uses up its va_list, hence the
// copy. An empty result or a formatting error (n negative) gives an empty string.
std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

std::string UpperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string LowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Letters are folded to upper case, which decides where the characters between "Z" and "a" sort:
// "_" (95) comes after "b" (folded to 66). Bytes compare unsigned, so those from 128 up follow
// ASCII. On a common prefix the shorter string comes first.
int CompareText(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

namespace {
size_t LastDelimiter(const std::string& path) {
  const size_t p = path.find_last_of("\\:");
  return p;
}
} // namespace

std::string ExtractFileName(const std::string& path) {
  const size_t p = LastDelimiter(path);
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Keeps the delimiter, so path and file name join back to the input: "C:a.txt" splits into "C:"
// and "a.txt".
std::string ExtractFilePath(const std::string& path) {
  const size_t p = LastDelimiter(path);
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileExt(const std::string& path) {
  // Searching for the delimiters too keeps a dot in a folder name from counting: in "v1.2\readme"
  // the last hit is the backslash, so there is no extension.
  const size_t p = path.find_last_of(".\\:");
  if (p == std::string::npos || path[p] != '.') return std::string();
  return path.substr(p);
}

// ext must bring its own dot; an empty ext strips the old extension.
std::string ChangeFileExt(const std::string& path, const std::string& ext) {
  const size_t p = path.find_last_of(".\\:");
  if (p == std::string::npos || path[p] != '.') return path + ext;
  return path.substr(0, p) + ext;
}

std::string IncludeTrailingBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path;
  return path + "\\";
}

// Removes one backslash at most, and turns "C:\" into "C:".
std::string ExcludeTrailingBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

// Dates count days from 30 December 1899, which is day -25569 of the Unix epoch; the
// civil-date arithmetic below works on days since 1 January 1970 (proleptic Gregorian).
namespace {

constexpr int64_t kEpochOffset = 25569;
constexpr int64_t kMsecsPerDay = 86400000;

// Years start in March here, so the leap day falls at the year's end and needs no special case.
// 1970-01-01 counts as month 10 of 1969: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080
// - 719468 = 0.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days gathered so far, so that dividing by 365 gives the year within the
  // 400-year era.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Needs month set already: January and February belong to the next calendar year.
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// month must be 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  // The month is tested before DaysInMonth uses it.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  out = static_cast<TDateTime>(DaysFromCivil(year, month, day) + kEpochOffset);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The result is a fraction of a day below 1: 18:00 is 64800000 ms, or 0.75. A second of 60 is
  // refused.
  const int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
  out = static_cast<TDateTime>(ms) / static_cast<TDateTime>(kMsecsPerDay);
  return true;
}

void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
  // The day is the integral part; the time of day is the fraction's magnitude, so a
  // date before 1899-12-30 still carries a positive time.
  // Outside 0001-01-01 .. 9999-12-31 (or not a number) there is no date to give;
  // pin to the ends rather than overflow the day count.
  if (!(t >= -693594.0)) t = -693593.0;
  // A NaN has been replaced by the negated test above, so the cast to int64_t below gets a finite
  // number.
  if (t >= 2958466.0) t = 2958465.0;
  double whole = 0;
  // For -1.25 this gives day -1 and 0.25 of a day: 1899-12-29 06:00.
  const double frac = std::modf(t, &whole);
  int64_t days = static_cast<int64_t>(whole);
  int64_t ms = static_cast<int64_t>(std::nearbyint(std::fabs(frac) * kMsecsPerDay));
  if (ms >= kMsecsPerDay) { // rounding reached the next midnight
    ms -= kMsecsPerDay;
    days += t < 0 ? -1 : 1;
  }
  CivilFromDays(days - kEpochOffset, year, month, day);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

// Packed from the top: 7 bits year since 1980, 4 month, 5 day, 5 hour, 6 minute, 5 seconds halved.
// Zero fails, since month and day are 0; out is written on success alone.
bool TryFileDateToDateTime(int32_t dosDateTime, TDateTime& out) {
  const uint32_t v = static_cast<uint32_t>(dosDateTime);
  const int date = static_cast<int>(v >> 16), time = static_cast<int>(v & 0xFFFF);
  TDateTime d = 0, t = 0;
  if (!TryEncodeDate(1980 + (date >> 9), (date >> 5) & 15, date & 31, d)) return false;
  if (!TryEncodeTime(time >> 11, (time >> 5) & 63, (time & 31) * 2, 0, t)) return false;
  // Adding the time is right because dates from 1980 on are positive; before day 0 the fraction
  // would have to be subtracted.
  out = d + t;
  return true;
}

// Same decoding as TryFileDateToDateTime, but a bad stamp raises EConvertError.
TDateTime FileDateToDateTime(int32_t dosDateTime) {
  const uint32_t v = static_cast<uint32_t>(dosDateTime);
  const int date = static_cast<int>(v >> 16), time = static_cast<int>(v & 0xFFFF);
  TDateTime d = 0, t = 0;
  if (!TryEncodeDate(1980 + (date >> 9), (date >> 5) & 15, date & 31, d))
    throw EConvertError("Invalid argument to date encode");
  if (!TryEncodeTime(time >> 11, (time >> 5) & 63, (time & 31) * 2, 0, t))
    throw EConvertError("Invalid argument to time encode");
  return d + t;
}

int32_t DateTimeToFileDate(TDateTime t) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(t, year, month, day, hour, minute, second, msec);
  // DOS dates hold 1980 to 2107; anything outside is pinned to the nearest end.
  if (year < 1980) return 0x00210000;
  if (year > 2107) {
    year = 2107, month = 12, day = 31;
    hour = 23, minute = 59, second = 58;
  }
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  // Seconds are stored in steps of two, so 12:30:45 packs to 0x63D6 and reads back as 12:30:44;
  // milliseconds are dropped.
  const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second >> 1));
  return static_cast<int32_t>((date << 16) | time);
}
