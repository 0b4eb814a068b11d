#!/usr/bin/env bash
# Libraries for the install engine's suites, in the test-data folder's install/:
# - PE libraries whose version resources carry the "InternalName" values the version
#   rule is tried on (one file per name, plus one without a version resource). Each
#   exports DllRegisterServer, which appends the library's own path to the file that
#   TESSALY_REGISTER_LOG names, so the Windows suite sees every registration too.
# - The same recorder as a host shared object, for the native suite.
set -euo pipefail
out=$(pwd)/install
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat > recorder.c <<'C'
#ifndef _WIN32
#define _GNU_SOURCE
#endif
#include <stdio.h>
#include <stdlib.h>
#ifdef _WIN32
#include <windows.h>
static HINSTANCE self;
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}
__declspec(dllexport) HRESULT __stdcall DllRegisterServer(void) {
  char log[1024], me[1024];
  DWORD n = GetEnvironmentVariableA("TESSALY_REGISTER_LOG", log, sizeof log);
  if (n == 0 || n >= sizeof log) return 0;
  GetModuleFileNameA(self, me, sizeof me);
  FILE* f = fopen(log, "a");
  if (f) { fprintf(f, "%s\n", me); fclose(f); }
  return 0;
}
#else
#include <dlfcn.h>
__attribute__((visibility("default"))) int DllRegisterServer(void) {
  const char* log = getenv("TESSALY_REGISTER_LOG");
  Dl_info info;
  if (log == NULL || dladdr((void*)&DllRegisterServer, &info) == 0) return 0;
  FILE* f = fopen(log, "a");
  if (f) { fprintf(f, "%s\n", info.dli_fname); fclose(f); }
  return 0;
}
#endif
C

if command -v cc >/dev/null; then
  cc -shared -fPIC -o "$out/recorder_host.so" recorder.c
fi

cc64=x86_64-w64-mingw32-gcc
rc64=x86_64-w64-mingw32-windres
if ! command -v $cc64 >/dev/null || ! command -v $rc64 >/dev/null; then
  echo "install.sh: mingw tools missing; no version fixtures for the install suites" >&2
  exit 0
fi

# $1 = output file, $2 = InternalName
versioned() {
  cat > v.rc <<RC
1 VERSIONINFO
FILEVERSION 1,0,0,0
PRODUCTVERSION 1,0,0,0
FILEFLAGSMASK 0x3F
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x2
FILESUBTYPE 0x0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileVersion", "9.9.9.9"
      VALUE "InternalName", "$2"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC
  $rc64 -c 65001 -i v.rc -o v.res.o
  $cc64 -s -shared -o "$out/$1" recorder.c v.res.o -Wl,--kill-at
}

versioned viewer-2.10.dll "Viewer 2.10"
versioned viewer-2.9.dll "Viewer 2.9"
versioned viewer-upper.dll "VIEWER"
versioned viewer-lower.dll "viewer"
versioned viewer.dll "Viewer"
versioned viewer32.dll "Viewer32"
versioned empty-name.dll ""
$cc64 -s -shared -o "$out/unversioned.dll" recorder.c -Wl,--kill-at
