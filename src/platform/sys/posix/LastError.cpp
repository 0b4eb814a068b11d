/*
 * Keeps one error code per thread and turns codes into English text. A failing call stores its
 * code, and its caller reads it afterwards on the same thread. Reading does not clear the code, so
 * an old one stays until the next store. The text lookup works only on the code it is given and
 * leaves the stored one alone.
 */
#include "platform/sys/LastError.h"

#include "platform/sys/SysUtils.h"

namespace sys {
namespace {
// Per thread, so a failure elsewhere cannot replace a code before its caller reads it.
thread_local uint32_t lastError = 0;
} // namespace

uint32_t GetLastError() {
  return lastError;
}

void SetLastError(uint32_t code) {
  lastError = code;
}

std::string SysErrorMessage(uint32_t code) {
  struct TText {
    uint32_t Code;
    const char* Text;
  };
  // Windows' own English texts for the codes this layer reports.
  static const TText texts[] = {
      {0, "The operation completed successfully."},
      {2, "The system cannot find the file specified."},
      {3, "The system cannot find the path specified."},
      {5, "Access is denied."},
      {6, "The handle is invalid."},
      {8, "Not enough memory resources are available to process this command."},
      {11, "An attempt was made to load a program with an incorrect format."},
      {87, "The parameter is incorrect."},
      {112, "There is not enough space on the disk."},
      {122, "The data area passed to a system call is too small."},
      {126, "The specified module could not be found."},
      {127, "The specified procedure could not be found."},
      {193, "%1 is not a valid Win32 application."},
      {267, "The directory name is invalid."},
      {1155, "No application is associated with the specified file for this operation."},
      {1300, "Not all privileges or groups referenced are assigned to the caller."},
      {1313, "A specified privilege does not exist."},
      {1314, "A required privilege is not held by the client."},
      {1332, "No mapping between account names and security IDs was done."},
      {1812, "The specified image file did not contain a resource section."},
      {1813, "The specified resource type cannot be found in the image file."},
      {1814, "The specified resource name cannot be found in the image file."},
      {0x80004001u, "Not implemented"},
      {0x80004002u, "No such interface supported"},
      {0x80004005u, "Unspecified error"},
      {0x80040154u, "Class not registered"},
      {0x800401F0u, "CoInitialize has not been called."},
      {0x80070002u, "The system cannot find the file specified."},
      {0x80070003u, "The system cannot find the path specified."},
      {0x80070005u, "Access is denied."},
      {0x80070057u, "The parameter is incorrect."},
  };
  // Codes must match exactly: 5 and 0x80070005 give the same text only because both are listed.
  // The "%1" of code 193 is returned unfilled.
  for (const TText& t : texts)
    if (t.Code == code) return t.Text;
  // Unlisted codes still get a text: 1 gives "Unknown error 0x00000001".
  return Format("Unknown error 0x%08X", code);
}

} // namespace sys
