// Signing the built setup with Authenticode through osslsigncode, and where a setup's
// payload ends once it is signed (the certificate table follows the payload).
#pragma once

#include "Pack.h"

#include <cstdint>
#include <string>

namespace pack {

// True when the options ask for a signed setup.
inline bool WantsSigning(const TPackOptions& o) {
  return !o.SignCert.empty() || !o.SignKey.empty();
}

// osslsigncode's path on the PATH; empty when it is not there.
std::string FindSigner();

// Checks the signing options before anything is built: both files named and readable,
// osslsigncode at hand. Returns an empty text when all is well, else what is wrong.
std::string SigningProblem(const TPackOptions& o);

// Signs the setup file in place (through FILE.signed, renamed over it). Throws Exception
// with osslsigncode's status when it fails; its own messages go to standard error.
void SignSetup(const std::string& file, const TPackOptions& o, const TPackPlan& plan);

// Where the payload of a setup file ends: the start of its certificate table when it is
// signed, else the file's end. -1 when the file cannot be read.
int64_t PayloadEndOf(const std::string& hostPath);

} // namespace pack
