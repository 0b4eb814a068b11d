#!/usr/bin/env bash
# Hello's round trip on Windows, under wine64 with the real registry and shell links:
# the win64 setup installs Hello /SILENT (its pages shown, nothing asked), the readme it
# runs is answered; wine's own tools read the entry (uninstaller --list), the record and
# the SharedDLLs count (reg query); then wine's uninstaller --remove runs the entry's
# uninstall string as Windows would, its questions are answered, and nothing of Hello may
# be left but the shared files.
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
. "$root/scripts/lib.sh"
use_wine_prefix
export WINEDEBUG=-all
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
setup=
cleanup() {
  [ -n "$setup" ] && kill "$setup" 2>/dev/null || true
  stop_own_display
}
trap cleanup EXIT
own_display || die "no display for Xvfb"

rm -rf "$work"
mkdir -p "$work"
winwork=Z:$(tr / '\\' <<<"$work")
# The Windows path of an uninstall string's destination, and its host folder.
dest_of() { local d=${1#*\"}; printf '%s' "${d%%\"*}"; }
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
  rm -f "$WINEPREFIX/drive_c/windows/Tessaly-Installer/Hello.txt"
  "$wine" reg delete "$key" /f >/dev/null 2>&1 || die "cannot remove the old entry $key"
fi

# The count the install must leave: one more than before; a library that an earlier run
# left in the prefix uncounted starts at 1 for its unknown owner.
shared_key='HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs'
shared_count() {
  "$wine" reg query "$shared_key" 2>/dev/null | tr -d '\r' | grep -i 'system32\\hellolib.dll' |
    sed -n 's/.*REG_DWORD *//p' || true
}
count_before=$(shared_count)
if [ -n "$count_before" ]; then
  expected_count=$((count_before + 1))
elif [ -e "$WINEPREFIX/drive_c/windows/system32/hellolib.dll" ]; then
  expected_count=2
else
  expected_count=1
fi

stage "Installing Hello under wine64: hello-setup-win64.exe /SILENT"
"$wine" "$work/hello-setup-win64.exe" /SILENT "/LOG=$winwork\\setup.log" >/dev/null 2>&1 &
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
case $uninstall in
  *'" "Hello"') ;;
  *) die "the uninstall string does not name Hello's record: $uninstall" ;;
esac
record="$WINEPREFIX/drive_c/windows/Tessaly-Installer/Hello.txt"
[ -f "$record" ] || die "the install left no record at C:\windows\Tessaly-Installer\Hello.txt"
echo "  record: $(grep -c . "$record") lines in C:\windows\Tessaly-Installer\Hello.txt"
# Wine's own tools read what the install wrote: its list of installed programs, and the
# count of the shared library's users as every Windows installer keeps it.
"$wine" uninstaller --list 2>/dev/null | tr -d '\r' | grep -q 'Hello' ||
  die "wine's uninstaller --list does not show Hello"
echo "  wine's uninstaller --list shows Hello"
entry_value() {
  "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/.*$1 *REG_[A-Z_]* *//p" || true
}
for pair in "DisplayVersion=1.0.0" "Publisher=Tessaly Examples" \
  "InstallLocation=C:\\Program Files\\Hello" "NoModify=0x1"; do
  name=${pair%%=*} want=${pair#*=}
  got=$(entry_value "$name")
  [ "$got" = "$want" ] || die "the entry's $name is '$got', not '$want'"
  echo "  reg query: $name = $got"
done

count=$(shared_count)
echo "  SharedDLLs count of hellolib.dll: ${count:-none}"
[ "$((${count:-0}))" -eq "$expected_count" ] ||
  die "hellolib.dll is counted ${count:-none} times under $shared_key, not $expected_count"

stage "Removing Hello through wine's own uninstaller --remove Hello"
# Wine's uninstaller runs the entry's uninstall string as it stands: tesswipe with its
# windows. Its question is answered with a click on OK (left of the middle, 21 pixels above
# the bottom edge) and its closing message with a click on its one button, as the readme
# was; an answer lost while the machine is busy is given again after five seconds.
"$wine" uninstaller --remove Hello >"$work/uninstaller.out" 2>&1 &
remover=$!
setup=$remover # stopped by cleanup when the script ends early
click_at() { # WINDOW X-OFFSET-FROM-MIDDLE Y-ABOVE-BOTTOM
  local geometry width height
  geometry=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null || true)
  width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
  height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
  [ -n "$width" ] && [ -n "$height" ] || return 0
  xdotool windowraise "$1" mousemove --window "$1" $((width / 2 + $2)) $((height - $3)) \
    sleep 0.5 click 1 || true
}
asked_at= closed_at= seen_question= seen_closing=
for second in $(seq 1 180); do
  kill -0 "$remover" 2>/dev/null || break
  question=$(xdotool search --onlyvisible --name '^Confirm$' 2>/dev/null | head -1 || true)
  if [ -n "$question" ]; then
    [ -n "$seen_question" ] || { seen_question=$second; echo "  tesswipe asks: Remove Hello and all of its components? (OK)"; }
    if [ $((second - seen_question)) -ge 1 ] && { [ -z "$asked_at" ] || [ $((second - asked_at)) -ge 5 ]; }; then
      click_at "$question" -43 21
      asked_at=$second
    fi
  fi
  closing=$(xdotool search --onlyvisible --name '^uninstaller$' 2>/dev/null | head -1 || true)
  if [ -n "$closing" ]; then
    [ -n "$seen_closing" ] || { seen_closing=$second; echo "  tesswipe's closing message appeared (OK)"; }
    if [ $((second - seen_closing)) -ge 1 ] && { [ -z "$closed_at" ] || [ $((second - closed_at)) -ge 5 ]; }; then
      click_at "$closing" 0 20
      closed_at=$second
    fi
  fi
  sleep 1
done
kill -0 "$remover" 2>/dev/null && die "wine's uninstaller did not end within 3 minutes"
wait "$remover" || true
setup=
[ -n "$seen_question" ] || die "tesswipe never asked whether to remove Hello"
[ -n "$seen_closing" ] || die "tesswipe never said that Hello was removed"
"$wine" uninstaller --list 2>/dev/null | tr -d '\r' | grep -q 'Hello' &&
  die "wine's uninstaller --list still shows Hello"
echo "  wine's uninstaller --list no longer shows Hello"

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
[ -e "$record" ] && { echo "  still there: the record of Hello"; left=1; }
count=$(shared_count)
[ "$((${count:-0}))" -eq "$((expected_count - 1))" ] ||
  { echo "  hellolib.dll is counted ${count:-none} times, not $((expected_count - 1))"; left=1; }
[ "$left" -eq 0 ] || die "Hello was not removed whole"
echo "  nothing of Hello but the shared hellolib.dll (and tesswipe.exe in the Windows folder)"
