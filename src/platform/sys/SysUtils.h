// The general exception class of the system, the platform's own exception classes,
// and the small text helpers every layer uses.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

// General exception class: carries one message. Every exception class of the system
// derives directly from it.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  std::string FMessage;
};

// Declares an exception class `Name` deriving from `Base`, carrying only a message.
#define TESSALY_EXCEPTION_CLASS(Name, Base)                                                        \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
    const char* ClassName() const noexcept override { return #Name; }                              \
  }

// The platform's exception classes (forms library and streams).
TESSALY_EXCEPTION_CLASS(EListError, Exception);
TESSALY_EXCEPTION_CLASS(EStreamError, Exception);
TESSALY_EXCEPTION_CLASS(EFOpenError, EStreamError);   // "Cannot open file %s"
TESSALY_EXCEPTION_CLASS(EFCreateError, EStreamError); // "Cannot create file %s"
TESSALY_EXCEPTION_CLASS(EReadError, EStreamError);
TESSALY_EXCEPTION_CLASS(EWriteError, EStreamError);
TESSALY_EXCEPTION_CLASS(EConvertError, Exception);
TESSALY_EXCEPTION_CLASS(EClassNotFound, Exception);

// printf-style formatting into a std::string (%d, %s, %x, %3.3d, ...).
std::string Format(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// ASCII-only case conversion and comparison, as the system compares names.
std::string UpperCase(std::string s);
std::string LowerCase(std::string s);
bool SameText(const std::string& a, const std::string& b);
int CompareText(const std::string& a, const std::string& b);

// Path text helpers on Windows paths (separators "\" and ":").
std::string ExtractFileName(const std::string& path); // after the last "\" or ":"
std::string ExtractFilePath(const std::string& path); // up to and including it
std::string ExtractFileExt(const std::string& path);  // ".ext" of the file-name part, or ""
std::string ChangeFileExt(const std::string& path, const std::string& ext);
std::string IncludeTrailingBackslash(const std::string& path);
std::string ExcludeTrailingBackslash(const std::string& path);

// Dates: a TDateTime counts days since 30 December 1899 (fraction = time of day),
// in local time.
using TDateTime = double;
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
// DOS date-time (time in the low 16 bits, date in the high 16 bits).
bool TryFileDateToDateTime(int32_t dosDateTime, TDateTime& out);
TDateTime FileDateToDateTime(int32_t dosDateTime); // EConvertError when invalid
// DOS date-time of a TDateTime; odd seconds round down, and dates outside 1980-01-01
// to 2107-12-31 23:59:58 are pinned to the nearer end.
int32_t DateTimeToFileDate(TDateTime t);
