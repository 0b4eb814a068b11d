#!/usr/bin/env bash
# The real Windows setup under wine64 with real windows:
#  1. a setup made from the x86_64 stub, run with /SILENT from a folder that holds files of
#     the user's: the autopilot goes through every page and installs; it staged in a
#     folder of its own under %TEMP%, which is gone afterwards, and the setup's folder is
#     byte for byte as it was;
#  2. one setup at a time: while a wizard run stands at its welcome page, a second,
#     silent run says that it waits; once the first has ended it installs.
#   setup-wine-silent.sh STUB.exe WORK_DIR
set -euo pipefail
stub=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in python3 Xvfb; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work/downloads" "$work/logs"
dest="TessalySilent$$"
python3 "$root/tests/common/setupzip.py" setup "$stub" "$work/downloads/setup.exe" \
  "autorun1.inf=Install<Program Files=D:\\build\\app.txt\nApplication Name=Demo$$\nDestinationDir=$dest\nLicenseFile=lic.txt\nAllowuser=1\n" \
  "lx001p.txt=Terms\n" "app.txt=hello" "allfiles.dat=autorun1.inf\nlx001p.txt\napp.txt\n"
# Files of the user's beside the setup, with the names staging used to write there.
printf 'my notes' >"$work/downloads/readme.txt"
printf 'my archive' >"$work/downloads/backup.zip"
printf 'my script' >"$work/downloads/autorun1.inf"
printf 'my list' >"$work/downloads/allfiles.dat"
sums() { (cd "$work/downloads" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
before=$(sums)

. "$root/scripts/lib.sh"
own_display || true # without a display wine fails below, with its own message
use_wine_prefix
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  stop_display
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/logs/*; do echo "--- $f" >&2; cat "$f" >&2; done
  exit 1
}
winlog() { echo "/LOG=Z:${work//\//\\}\\logs\\$1.log"; }
prefix=$TESSALY_WINEPREFIX
# The setup's own staging folders: twelve hex digits (a test program's "tessaly-tests-PID"
# folder in the same prefix has twelve characters too when its PID has six digits).
private_folders() {
  find "$prefix/drive_c" -maxdepth 7 -type d -name 'tessaly-????????????' 2>/dev/null |
    grep -E '/tessaly-[0-9a-f]{12}$' || true
}
# Waits up to $2 seconds for the file $1 to hold the text $3.
wait_for() {
  local i
  for i in $(seq $(($2 * 10))); do
    grep -qF -- "$3" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# ---- 1. a silent install from a folder with the user's files
status=0
(cd "$work/downloads" && "$root/scripts/wine-run" setup.exe /SILENT "$(winlog silent)") \
  >"$work/logs/silent.out" 2>"$work/logs/silent.err" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
for text in "== Welcome ==" "== License Agreement ==" "== Install ==" "] 100%" \
  "== Installation Complete =="; do
  grep -qF -- "$text" "$work/logs/silent.out" || fail "no \"$text\" on the terminal"
done
grep -qE 'Staging folder [A-Z]:\\.*\\tessaly-[0-9a-f]{12}\\' "$work/logs/silent.log" ||
  fail "the setup did not stage in a folder of its own under %TEMP%"
grep -q 'Copying .*\\tessaly-[0-9a-f]\{12\}\\files\\app.txt' "$work/logs/silent.log" ||
  fail "app.txt was not placed from the private staging folder"
[ "$(cat "$prefix/drive_c/$dest/app.txt")" = hello ] || fail "C:\\$dest\\app.txt missing"
[ "$(sums)" = "$before" ] || fail "the setup's folder changed: $(sums)"
[ -z "$(private_folders)" ] || fail "a staging folder was left behind: $(private_folders)"
rm -rf "${prefix:?}/drive_c/$dest"
echo "ok: the x86_64 setup installed with /SILENT under wine64, staging under %TEMP%"

# ---- 2. one setup at a time
(cd "$work/downloads" && exec "$root/scripts/wine-run" setup.exe "$(winlog first)") \
  >"$work/logs/first.out" 2>"$work/logs/first.err" &
pids+=($!)
first=$!
wait_for "$work/logs/first.log" 90 "Page: Welcome" || fail "the first setup never showed its welcome page"
(cd "$work/downloads" && exec "$root/scripts/wine-run" setup.exe /SILENT "$(winlog second)") \
  >"$work/logs/second.out" 2>"$work/logs/second.err" &
pids+=($!)
second=$!
wait_for "$work/logs/second.err" 60 "another setup is running" || fail "the second setup did not wait"
kill -0 "$second" 2>/dev/null || fail "the second setup ended instead of waiting"
[ -f "$prefix/drive_c/$dest/app.txt" ] && fail "the second setup installed while the first ran"
kill -9 "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true
status=0
for i in $(seq 900); do kill -0 "$second" 2>/dev/null || break; sleep 0.2; done
wait "$second" || status=$?
[ "$status" -eq 0 ] || fail "the second setup ended with $status after the first had gone"
[ "$(cat "$prefix/drive_c/$dest/app.txt")" = hello ] || fail "the second setup did not install"
rm -rf "${prefix:?}/drive_c/$dest"
# The killed first run could not clean up after itself; the folder is its own alone.
private_folders | xargs -r rm -rf
[ "$(sums)" = "$before" ] || fail "the setup's folder changed: $(sums)"
echo "ok: a second setup waited for the first, then installed"
