// The unzip component's exception classes. Each derives directly from the general
// exception class and carries only a message.
#pragma once

#include "platform/sys/SysUtils.h"

TESSALY_EXCEPTION_CLASS(EBadZipFile, Exception);
TESSALY_EXCEPTION_CLASS(EIncompleteZip, Exception);
TESSALY_EXCEPTION_CLASS(EUserCanceled, Exception);
TESSALY_EXCEPTION_CLASS(EFatalUnzipError, Exception);
TESSALY_EXCEPTION_CLASS(ENotAZipFile, Exception);
TESSALY_EXCEPTION_CLASS(EBiggerThanUncompressed, Exception);
TESSALY_EXCEPTION_CLASS(ECantWriteUCF, Exception);
