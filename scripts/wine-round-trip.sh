#!/usr/bin/env bash
# Hello's round trip on Windows, under wine64 with the real registry and shell links:
# the win64 setup installs Hello /VERYSILENT, the readme it runs is answered, then the
# uninstall string of the registry entry runs exactly as written (from a batch file, so no
# host quoting touches it) and nothing of Hello may be left but the shared files.
#
#   scripts/wine-round-trip.sh [NATIVE_BUILD [WIN64_BUILD]]
#
# Needs Xvfb and xdotool; uses TESSALY_WINEPREFIX (default: the test command's prefix)
# and a display of its own, both stopped again at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath "${1:-$root/build/release}")
win64=$(realpath "${2:-$root/build/mingw-x86_64}")
work=$win64/wine-round-trip
export WINEPREFIX=${TESSALY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/wineprefix}
export TESSALY_WINEPREFIX=$WINEPREFIX WINEDEBUG=-all
wine=$root/scripts/wine-run
key='HKLM\Software\Microsoft\Windows\CurrentVersion\uninstall\Hello'

stage() { printf '\n== %s\n' "$*"; }
die() { printf 'wine round trip: %s\n' "$*" >&2; exit 1; }
xvfb=
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for d in $(seq 140 180); do
  [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] && continue
  Xvfb ":$d" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=":$d"
  sleep 1
  break
done
[ -n "$xvfb" ] || die "no free display for Xvfb"

rm -rf "$work"
mkdir -p "$work"
winwork=Z:$(tr / '\\' <<<"$work")

stage "Packing Hello into a win64 setup"
"$native/tools/tessaly-pack" -q --stub "$win64/tools/tessaly-setup.exe" \
  "$win64/examples/hello/hello.inf" -o "$work/hello-setup-win64.exe"
"$wine" reg query "$key" >/dev/null 2>&1 && die "Hello is installed in $WINEPREFIX already"

stage "Installing Hello under wine64: hello-setup-win64.exe /VERYSILENT"
("$wine" "$work/hello-setup-win64.exe" /VERYSILENT "/LOG=$winwork\\setup.log" >/dev/null 2>&1
 echo $? > "$work/setup.status") &
setup=$!
answered=
for _ in $(seq 1 60); do
  [ -f "$work/setup.status" ] && break
  window=$(xdotool search --name "Hello: read me" 2>/dev/null | head -1 || true)
  if [ -z "$answered" ] && [ -n "$window" ]; then
    echo "  the readme appeared; answering it"
    xdotool windowactivate --sync "$window" key Return 2>/dev/null || xdotool key Return
    answered=yes
  fi
  sleep 1
done
wait "$setup"
[ "$(cat "$work/setup.status" 2>/dev/null)" = 0 ] || die "the setup failed; see $work/setup.log"
uninstall=$("$wine" reg query "$key" /v UninstallString | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
echo "  uninstall string: $uninstall"
dest=${uninstall#*\"}; dest=${dest%\"*}

stage "Removing Hello: the uninstall string /VERYSILENT"
printf '@%s /VERYSILENT /LOG=%s\\wipe.log\r\n@exit %%ERRORLEVEL%%\r\n' "$uninstall" "$winwork" \
  > "$work/uninstall.bat"
status=0
"$wine" cmd /c "$winwork\\uninstall.bat" || status=$?
sed 's/^/  /' "$work/wipe.log"
[ "$status" -eq 0 ] || die "the uninstaller ended with exit status $status"

stage "What is left"
left=0
"$wine" reg query "$key" >/dev/null 2>&1 && { echo "  still there: $key"; left=1; }
host_dest=$WINEPREFIX/drive_c/$(tr '\\' / <<<"${dest#?:\\}")
[ -e "$host_dest" ] && { echo "  still there: $dest"; left=1; }
(cd "$WINEPREFIX/drive_c" && find . -iname '*hello*' | sed 's|^\./|C:/|; s|/|\\|g; s|^|    |')
[ "$left" -eq 0 ] || die "Hello was not removed whole"
echo "  nothing of Hello but the shared hellolib.dll (and tesswipe.exe in the Windows folder)"
