#!/usr/bin/env bash
# PE files with and without version resources, made with mingw's windres and compilers,
# for the version reader's suites; plus the libraries the library loader loads.
# Runs in the test-data folder. Also dumps what the real version functions (wine64)
# report for each file, so the native reader can be compared with them.
set -euo pipefail
out=$(pwd)/versioninfo
here=$(cd "$(dirname "$0")/.." && pwd)
src=$(cd "$here/.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cc64=x86_64-w64-mingw32-gcc
rc64=x86_64-w64-mingw32-windres
cc32=i686-w64-mingw32-gcc
rc32=i686-w64-mingw32-windres
if ! command -v $cc64 >/dev/null || ! command -v $rc64 >/dev/null; then
  # Under CI every tool is installed: a missing one is a broken machine, not a reason to
  # let the suites that need these fixtures skip.
  if [ "${CI:-}" = true ]; then
    echo "versioninfo.sh: mingw tools ($cc64, $rc64) missing under CI=true" >&2
    exit 1
  fi
  echo "versioninfo.sh: mingw tools missing; no version fixtures" >&2
  exit 0
fi

echo 'int tessaly_fixture(void) { return 0; }' > lib.c
echo 'int main(void) { return 0; }' > prog.c

# $1 = output name, $2 = bits (32|64), $3 = kind (dll|exe), rest: rc text on stdin (or none)
make_pe() {
  local name=$1 bits=$2 kind=$3 cc rc objs=()
  if [ "$bits" = 32 ]; then cc=$cc32 rc=$rc32; else cc=$cc64 rc=$rc64; fi
  if [ "${4:-}" != norc ]; then
    cat > "$name.rc"
    $rc -c 65001 -i "$name.rc" -o "$name.res.o"
    objs+=("$name.res.o")
  fi
  if [ "$kind" = dll ]; then
    $cc -s -shared -o "$out/$name" lib.c "${objs[@]}"
  else
    $cc -s -o "$out/$name" prog.c "${objs[@]}"
  fi
}

header() { # $1 flags, $2 mask
  cat <<RC
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 5,6,7,8
FILEFLAGSMASK $2
FILEFLAGS $1
FILEOS 0x40004
FILETYPE 0x2
FILESUBTYPE 0x0
RC
}

# All ten standard strings, one translation (US English, Unicode).
{ header 0x0 0x3F; cat <<'RC'
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "Tessaly Test Works"
      VALUE "FileDescription", "Grid control"
      VALUE "FileVersion", "1.2.3.4"
      VALUE "InternalName", "Viewer 2.10"
      VALUE "LegalCopyright", "(c) 2026 Tessaly"
      VALUE "LegalTrademarks", "none"
      VALUE "OriginalFilename", "grid.ocx"
      VALUE "ProductName", "Tessaly Grid"
      VALUE "ProductVersion", "5.6.7.8"
      VALUE "Comments", "one translation"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC
} | make_pe one.dll 64 dll

# The same in a 32-bit program.
{ header 0x0 0x3F; cat <<'RC'
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "InternalName", "Viewer 2.9"
      VALUE "FileVersion", "2.9"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC
} | make_pe one32.exe 32 exe

# Two translations: German first, then US English; only the first one counts.
{ header 0x0 0x3F; cat <<'RC'
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "InternalName", "english"
      VALUE "CompanyName", "Tessaly"
    END
    BLOCK "040704E4"
    BEGIN
      VALUE "InternalName", "deutsch"
      VALUE "Comments", "Grüße © € Ā ①"
      VALUE "Latin", "ĀāĂăĄąĆćĈĉĊċČčĎďĐđĒēĔĕĖėĘęĚěĜĝĞğĠġĢģĤĥĦħĨĩĪīĬĭĮįİıĲĳĴĵĶķĸĹĺĻļĽľĿŀŁłŃńŅņŇňŉŊŋŌōŎŏŐőŒœŔŕŖŗŘřŚśŜŝŞşŠšŢţŤťŦŧŨũŪūŬŭŮůŰűŲųŴŵŶŷŸŹźŻżŽžſ！＂＃＄％＆＇（）–™ Αα"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x407, 1252, 0x409, 1252
  END
END
RC
} | make_pe two.dll 64 dll

# The first translation's table lacks InternalName (and lower-case hex in the block name).
{ header 0x0 0x3F; cat <<'RC'
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904b0"
    BEGIN
      VALUE "CompanyName", "Tessaly"
      VALUE "FileVersion", ""
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC
} | make_pe missing.dll 32 dll

# No translation table at all.
{ header 0x0 0x3F; cat <<'RC'
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "InternalName", "notrans"
    END
  END
END
RC
} | make_pe notrans.dll 64 dll

# Flags 0x21 (debug, special build) under the mask 0x3F, and 0x2A outside a mask of 0x0A.
{ header 0x21 0x3F; cat <<'RC'
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "InternalName", "flags"
      VALUE "SpecialBuild", "yes"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC
} | make_pe flags.dll 64 dll
{ header 0x2A 0x0A; cat <<'RC'
BEGIN
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC
} | make_pe masked.exe 32 exe

# Version blocks laid out by hand: without fixed info, and with one of only 40 bytes.
python3 - <<'PY'
import struct
def node(key, value=b'', text=False, children=()):
    k = (key + '\0').encode('utf-16-le')
    head = 6 + len(k)
    body = k + b'\0' * ((4 - head % 4) % 4) + value
    body += b'\0' * ((4 - (6 + len(body)) % 4) % 4)
    for c in children:
        body += c + b'\0' * ((4 - len(c) % 4) % 4)
    vlen = len(value) // 2 if text else len(value)
    return struct.pack('<HHH', 6 + len(body), vlen, 1 if text else 0) + body
def text(s):
    return (s + '\0').encode('utf-16-le')
fixed = struct.pack('<13I', 0xFEEF04BD, 0x10000, 0x10002, 0x30004, 0x50006, 0x70008,
                    0x3F, 0, 0x40004, 2, 0, 0, 0)
rest = [node('StringFileInfo', text=True, children=[node('040904B0', text=True, children=[
            node('InternalName', text('nofixed'), True)])]),
        node('VarFileInfo', text=True, children=[node('Translation', struct.pack('<HH', 0x409, 1200))])]
open('nofixed.bin', 'wb').write(node('VS_VERSION_INFO', b'', False, rest))
open('shortfixed.bin', 'wb').write(node('VS_VERSION_INFO', fixed[:40], False, rest))
PY
echo '1 16 "nofixed.bin"' | make_pe nofixed.dll 64 dll
echo '1 16 "shortfixed.bin"' | make_pe shortfixed.dll 32 dll

# No resource at all, and a file that is no program.
make_pe noversion.exe 64 exe norc
make_pe noversion32.dll 32 dll norc
printf 'just text, no program\n' > "$out/plain.txt"

# Libraries for the loader (DllRegisterServer counts its calls; the other lacks it) and a
# program for the process tests: writes its arguments to args.txt, exits with 7 (3
# without arguments), sleeps first when the first argument is "sleep".
svc=$(dirname "$out")/services
mkdir -p "$svc"
cat > grid.c <<'C'
static int calls;
#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#define CALLCONV __stdcall
#else
#define EXPORT __attribute__((visibility("default")))
#define CALLCONV
#endif
EXPORT int CALLCONV DllRegisterServer(void) { ++calls; return 0; }
EXPORT int RegisterCalls(void) { return calls; }
C
echo 'int nothing_here(void) { return 1; }' > plain.c
cat > args.c <<'C'
#include <stdio.h>
#include <string.h>
#include <windows.h>
int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "sleep") == 0) Sleep(1500);
  FILE* f = fopen("args.txt", "w");
  for (int i = 1; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
  fclose(f);
  return argc > 1 ? 7 : 3;
}
C
$cc64 -s -shared -o "$svc/grid_win64.ocx" grid.c -Wl,--kill-at
$cc64 -s -shared -o "$svc/plain_win64.dll" plain.c
$cc64 -s -o "$svc/args.exe" args.c
if command -v cc >/dev/null; then
  cc -shared -fPIC -o "$svc/grid_host.ocx" grid.c
  cc -shared -fPIC -o "$svc/plain_host.dll" plain.c
fi

# What the real functions say about each fixture and a few of wine's own libraries.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
dumper_src=$here/platform/sys/versiondump
if [ -x /usr/lib/wine/wine64 ] && [ -d "$dumper_src" ] &&
  x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -I"$src/src" -o versiondump.exe \
    "$dumper_src"/VersionDumpMain.cpp "$here"/platform/sys/VersionDump.cpp \
    "$src"/src/platform/sys/win32/VersionInfo.cpp "$src"/src/platform/sys/win32/LastError.cpp \
    -lversion; then
  mkdir -p "$out/expected" "$out/wine"
  for f in kernelbase.dll user32.dll comctl32.dll shell32.dll msvcrt.dll ole32.dll \
    version.dll notepad.exe; do
    [ -f "$wine_dlls/$f" ] && cp "$wine_dlls/$f" "$out/wine/$f"
  done
  list=()
  for f in "$out"/*.dll "$out"/*.exe "$out"/*.txt "$out"/wine/* "$out/missing-file.dll"; do
    list+=("$f")
  done
  winelist=()
  for f in "${list[@]}"; do winelist+=("Z:${f//\//\\}"); done
  if timeout 600 "$src"/scripts/wine-run ./versiondump.exe "${winelist[@]}" > dump.txt 2>/dev/null &&
    grep -q '^file ' dump.txt; then
    tr -d '\r' < dump.txt > "$out/expected/wine.dump"
    printf '%s\n' "${list[@]}" > "$out/expected/files.txt"
  else
    echo "versioninfo.sh: wine64 run of the dumper failed; no expected dumps" >&2
  fi
else
  echo "versioninfo.sh: no wine64 or no dumper; the native reader is not compared" >&2
fi
