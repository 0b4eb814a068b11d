#!/usr/bin/env bash
# Hello's round trip on Windows, under wine64 with the real registry and shell links:
# the win64 setup installs Hello /VERYSILENT, the readme it runs is answered, then the
# uninstall string of the registry entry runs exactly as written (from a batch file, so no
# host quoting touches it) and nothing of Hello may be left but the shared files.
#
#   scripts/wine-round-trip.sh [NATIVE_BUILD [WIN64_BUILD]]
#
# The native build provides tessaly-pack, the win64 build the stub, the uninstaller and
# Hello. Uses TESSALY_WINEPREFIX (default: the test command's prefix) and the display in
# DISPLAY; without one it starts Xvfb of its own and stops it, and the wineserver bound to
# it, at the end. Needs xdotool to answer the readme. The mingw-x86_64 test suite runs it
# as the test wine_round_trip.
#
# Exit status: 0 Hello went in and out whole, 1 it did not, 77 a tool or build is missing
# (a skip; under CI=true that is a failure instead).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath -m "${1:-$root/build/release}")
win64=$(realpath -m "${2:-$root/build/mingw-x86_64}")
work=$win64/wine-round-trip
export WINEPREFIX=${TESSALY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/wineprefix}
export TESSALY_WINEPREFIX=$WINEPREFIX WINEDEBUG=-all
wine=$root/scripts/wine-run
key='HKLM\Software\Microsoft\Windows\CurrentVersion\uninstall\Hello'

stage() { printf '\n== %s\n' "$*"; }
die() { printf 'wine round trip: %s\n' "$*" >&2; exit 1; }
missing() {
  [ "${CI:-}" = true ] && die "$* (required under CI=true)"
  printf 'wine round trip skipped: %s\n' "$*" >&2
  exit 77
}

[ -x "$native/tools/tessaly-pack" ] ||
  missing "no native tessaly-pack in $native/tools (build the release preset first)"
for f in tools/tessaly-setup.exe tools/tesswipe.exe examples/hello/hello.inf; do
  [ -f "$win64/$f" ] || missing "no $f in $win64 (build the mingw-x86_64 preset first)"
done
command -v xdotool >/dev/null || missing "xdotool is not installed"
[ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null || missing "no DISPLAY and no Xvfb"

# A display of our own only when none is given; the wineserver started for it is bound
# to it and goes with it. A given display and its shared wineserver are left alone.
xvfb=
setup=
cleanup() {
  [ -n "$setup" ] && kill "$setup" 2>/dev/null || true
  if [ -n "$xvfb" ]; then
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
  fi
}
trap cleanup EXIT
. "$root/scripts/own-display.sh"
own_display 140 180 || die "no free display for Xvfb"

rm -rf "$work"
mkdir -p "$work"
winwork=Z:$(tr / '\\' <<<"$work")
# The Windows path of an uninstall string's destination, and its host folder.
dest_of() { local d=${1#*\"}; printf '%s' "${d%\"*}"; }
host_of() { printf '%s/drive_c/%s' "$WINEPREFIX" "$(tr '\\' / <<<"${1#?:\\}")"; }

stage "Packing Hello into a win64 setup"
"$native/tools/tessaly-pack" -q --stub "$win64/tools/tessaly-setup.exe" \
  "$win64/examples/hello/hello.inf" -o "$work/hello-setup-win64.exe"

# An earlier run that was stopped halfway leaves Hello in the prefix; that is no result
# of this run, so it goes first.
if "$wine" reg query "$key" >/dev/null 2>&1; then
  old=$("$wine" reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' |
        sed -n 's/.*REG_SZ *//p')
  echo "  an earlier run left Hello installed; removing it first"
  [ -n "$old" ] && rm -rf "$(host_of "$(dest_of "$old")")"
  "$wine" reg delete "$key" /f >/dev/null 2>&1 || die "cannot remove the old entry $key"
fi

stage "Installing Hello under wine64: hello-setup-win64.exe /VERYSILENT"
"$wine" "$work/hello-setup-win64.exe" /VERYSILENT "/LOG=$winwork\\setup.log" >/dev/null 2>&1 &
setup=$!
# The readme is a message box, answered by a click on its OK button (centred, 20 pixels
# above its bottom edge). A key would go to wine's foreground window, which belongs to
# another program while other tests show windows on the same display and wineserver: the
# readme then never sees it. A click goes to the window under the pointer, so the box is
# raised above any other test's windows first (that needs no window manager). It comes half
# a second after the pointer is moved there, as a click sent with the move was mostly
# lost. A click can still be lost while the machine is busy, so a readme still open five
# seconds after an answer is answered again.
answer_readme() {
  local geometry width height
  geometry=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null || true)
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  [ -n "$width" ] && [ -n "$height" ] || return 0
  xdotool windowraise "$1" mousemove --window "$1" $((width / 2)) $((height - 20)) sleep 0.5 click 1 || true
}
# The first answer waits a second after the box is seen on the screen, for it to be drawn.
seen_at=
answered_at=
for second in $(seq 1 180); do
  kill -0 "$setup" 2>/dev/null || break
  window=$(xdotool search --onlyvisible --name "Hello: read me" 2>/dev/null | head -1 || true)
  [ -n "$window" ] && [ -z "$seen_at" ] && seen_at=$second
  if [ -n "$window" ] && [ $((second - seen_at)) -ge 1 ] &&
     { [ -z "$answered_at" ] || [ $((second - answered_at)) -ge 5 ]; }; then
    if [ -z "$answered_at" ]; then
      echo "  the readme appeared; answering it"
    else
      echo "  the readme is still open; answering it again"
    fi
    answer_readme "$window"
    answered_at=$second
  fi
  sleep 1
done
if kill -0 "$setup" 2>/dev/null; then
  die "the setup did not end within 3 minutes; see $work/setup.log"
fi
status=0
wait "$setup" || status=$?
setup=
[ "$status" -eq 0 ] || die "the setup ended with exit status $status; see $work/setup.log"
uninstall=$("$wine" reg query "$key" /v UninstallString | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
echo "  uninstall string: $uninstall"
[ -n "$uninstall" ] || die "the install wrote no uninstall entry"
dest=$(dest_of "$uninstall")
[ -d "$(host_of "$dest")" ] || die "the install made no destination $dest"

stage "Removing Hello: the uninstall string /VERYSILENT"
printf '@%s /VERYSILENT /LOG=%s\\wipe.log\r\n@exit %%ERRORLEVEL%%\r\n' "$uninstall" "$winwork" \
  > "$work/uninstall.bat"
# The uninstaller writes its log first thing. No log means it never started: wine's
# loader now and then fails to start cmd under load ("ShellExecuteEx failed"), which is
# no result of the product, so that one case is tried once more.
for attempt in 1 2; do
  status=0
  timeout 180 "$wine" cmd /c "$winwork\\uninstall.bat" || status=$?
  [ "$status" -ne 0 ] && [ ! -e "$work/wipe.log" ] && [ "$attempt" -eq 1 ] || break
  echo "  wine did not start the uninstall string (status $status); trying once more"
  sleep 2
done
sed 's/^/  /' "$work/wipe.log" 2>/dev/null || true
[ "$status" -eq 0 ] || die "the uninstaller ended with exit status $status"

stage "What is left"
left=0
"$wine" reg query "$key" >/dev/null 2>&1 && { echo "  still there: $key"; left=1; }
[ -e "$(host_of "$dest")" ] && { echo "  still there: $dest"; left=1; }
shell_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
programs=$("$wine" reg query "$shell_key" /v Programs 2>/dev/null | tr -d '\r' |
           sed -n 's/.*REG_SZ *//p')
[ -n "$programs" ] && [ -e "$(host_of "$programs\\Hello")" ] &&
  { echo "  still there: $programs\\Hello"; left=1; }
(cd "$WINEPREFIX/drive_c" && find . -iname '*hello*' | sed 's|^\./|C:/|; s|/|\\|g; s|^|    |')
[ "$left" -eq 0 ] || die "Hello was not removed whole"
echo "  nothing of Hello but the shared hellolib.dll (and tesswipe.exe in the Windows folder)"
