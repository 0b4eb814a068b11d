#!/usr/bin/env bash
# The real Windows setup under wine64 driven by real key events (xdotool, through the X
# server, as a keyboard types them) on its real windows:
#  1. Escape on the welcome page asks as Cancel does; Escape in the question keeps the page;
#  2. Space on the focused Next> goes on to the licence page once, and its release presses
#     nothing there (no question about quitting comes up);
#  3. Alt+L accepts the licence, Enter presses I Agree, Install and Finish: installed.
# Keys go to wine's foreground window, so the setup runs alone: its own Xvfb and its own
# wine prefix (kept in WORK_DIR for later runs), whose wineserver is stopped at the end.
# Every wait is bounded; whatever was started is killed on the way out.
#   setup-wine-keys.sh STUB.exe WORK_DIR
set -euo pipefail
stub=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in python3 Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
mkdir -p "$work"
rm -rf "$work/run" && mkdir -p "$work/run"
export TESSALY_WINEPREFIX=$work/prefix WINEPREFIX=$work/prefix
dest="TessalyKeys$$"
python3 "$root/tests/common/setupzip.py" setup "$stub" "$work/run/setup.exe" \
  "autorun1.inf=Install<Program Files=D:\\build\\app.txt\nApplication Name=Keys$$\nDestinationDir=$dest\nLicenseFile=lic.txt\n" \
  "lx001p.txt=$(for i in $(seq 1 60); do printf 'Term %d\\n' "$i"; done)" "app.txt=hello" \
  "allfiles.dat=autorun1.inf\nlx001p.txt\napp.txt\n"

unset DISPLAY
. "$root/scripts/lib.sh"
own_display || { echo "no display for Xvfb" >&2; exit 1; }
setup=
cleanup() {
  [ -n "$setup" ] && kill -9 "$setup" 2>/dev/null || true
  stop_wineserver 2>/dev/null || true
  stop_display
  rm -rf "${WINEPREFIX:?}/drive_c/$dest"
}
trap cleanup EXIT
log=$work/run/setup.log
fail() {
  echo "FAIL: $*" >&2
  echo "--- setup log" >&2
  cat "$log" >&2 2>/dev/null || true
  import -window root "$work/run/failure.png" 2>/dev/null && echo "screen: $work/run/failure.png" >&2
  exit 1
}
# Waits up to $1 seconds for the log to hold the text $2.
wait_log() {
  local i
  for i in $(seq $(($1 * 10))); do
    grep -qF -- "$2" "$log" 2>/dev/null && return 0
    kill -0 "$setup" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# The visible window titled exactly $1, waited for up to $2 seconds.
window() {
  local i w
  for i in $(seq $(($2 * 5))); do
    w=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
# Real key events to the window titled $1: the X focus is put on it, then the keys typed.
keys() {
  local title=$1 w
  shift
  w=$(window "$title" 20) || fail "no window \"$title\" to type into"
  xdotool windowfocus --sync "$w" 2>/dev/null || xdotool windowfocus "$w" || true
  sleep 0.5
  xdotool key --delay 150 "$@"
}
questions() { grep -c '^.*Question:' "$log" 2>/dev/null || true; }

# A prefix of its own, made on this display the first time.
"$root/scripts/wine-run" cmd /c exit 0 >/dev/null 2>&1 || true
(cd "$work/run" && exec "$root/scripts/wine-run" setup.exe "/LOG=Z:${log//\//\\}") \
  >"$work/run/out" 2>&1 &
setup=$!

# ---- 1. Escape asks; Escape in the question keeps the page
wait_log 120 "Page: Welcome" || fail "no welcome page"
sleep 1
keys Welcome Escape
window Confirm 20 >/dev/null || fail "Escape on the welcome page asked nothing"
keys Confirm Escape
wait_log 20 "Answer: Cancel" || fail "Escape in the question did not answer Cancel"
sleep 1
window Welcome 5 >/dev/null || fail "the welcome page went after the question's Cancel"
echo "ok: Escape asks as Cancel does, and Escape in the question keeps the page"

# ---- 2. Space on Next> goes on once; its release presses nothing on the licence page
asked=$(questions)
keys Welcome space
wait_log 20 "Page: License Agreement" || fail "Space on Next> did not go on to the licence page"
sleep 2
[ "$(questions)" = "$asked" ] || fail "the release of Space pressed a button on the licence page"
window Confirm 1 >/dev/null && fail "a question came up after Space on Next>"
echo "ok: Space on Next> goes on once; its release presses nothing on the next page"

# ---- 3. Alt+L and Enter to the end
keys "License Agreement" Next Next alt+l Return
wait_log 20 "Page: Install" || fail "Alt+L and Enter did not accept the licence"
sleep 1
keys Install Return
wait_log 60 "Page: Installation Complete" || fail "Enter did not install"
sleep 1
keys "Installation Complete" Return
for i in $(seq 300); do kill -0 "$setup" 2>/dev/null || break; sleep 0.1; done
kill -0 "$setup" 2>/dev/null && fail "Enter on the finish page did not end the setup"
status=0
wait "$setup" || status=$?
setup=
[ "$status" -eq 0 ] || fail "the setup ended with status $status"
[ "$(cat "$WINEPREFIX/drive_c/$dest/app.txt")" = hello ] || fail "C:\\$dest\\app.txt missing"
echo "ok: Alt+L and Enter accept, install and finish"
