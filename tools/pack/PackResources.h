// The setup executable's own resources: its version resource (what Explorer's properties
// and the file's details show) and its icon, written into the Windows stub the builder
// ships. A small PE resource writer: the resource section is built anew from every
// resource the stub holds, the two replaced, and the image's headers follow it.
#pragma once

#include "Pack.h"
#include "platform/sys/PeImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// What the setup executable says of itself. Texts are ANSI (code page 1252).
struct TSetupIdentity {
  std::string ProductName;      // Application Name=
  std::string CompanyName;      // Publisher=, else Company Name=
  std::string Version;          // Application Version=, as written
  std::string Description;      // "APP Setup"
  std::string OriginalFilename; // the output's file name
  std::string IconHostPath;     // an .ico file; empty keeps the stub's icon
  std::string IconWhat;         // the icon as a message names it
  bool AsInvoker = false;       // PrivilegesRequired=lowest: the manifest asks for no elevation
};

// The four numbers of a version text: its leading dotted numbers ("2.5.1-beta" is
// 2.5.1.0), missing parts 0. False when a number is larger than 65535 (then held at it).
bool VersionNumbers(const std::string& text, uint16_t numbers[4]);

// The version resource (VS_VERSIONINFO, US English, code page 1252) for the identity.
std::vector<uint8_t> BuildVersionResource(const TSetupIdentity& identity);

// The icon images and the icon group of an .ico file, in the given language: the images
// as icons 1..n, the group as 1. Throws Exception naming what is wrong with the file.
std::vector<sys::pe::TResource> IconResources(const std::string& ico, const std::string& what,
                                              uint32_t language);

// The bytes of a resource section at rva holding the resources (sorted as the loader
// searches them). Throws Exception when two resources share type, name and language.
std::vector<uint8_t> BuildResourceSection(const std::vector<sys::pe::TResource>& resources,
                                          uint32_t rva);

// Replaces the PE image's resources: the resource section is rebuilt in place, the
// sections behind it (base relocations, debug information) move with the size change,
// SizeOfImage, the data directories and the symbol table pointer follow, the checksum is
// zeroed (the payload appended later would make any sum wrong; signing sets it). Throws
// Exception when the image cannot be rewritten that way.
void ReplaceResources(std::string& image, const std::vector<sys::pe::TResource>& resources);

// The manifest's requested execution level set to asInvoker (true) or requireAdministrator;
// false when the manifest names neither.
bool SetExecutionLevel(std::vector<uint8_t>& manifest, bool asInvoker);

// True when the bytes are a PE image the loader could map.
bool IsPeImage(const std::string& image);

// The identity the script and the options give a setup.
TSetupIdentity SetupIdentity(const TPackOptions& options, const TPackPlan& plan);

// Writes the identity's version resource and icon into a Windows stub. A stub that is no
// PE image (the native one) is left as it is; an icon asked for is then an error.
void StampSetupResources(std::string& stub, const TPackOptions& options, const TPackPlan& plan);

} // namespace pack
