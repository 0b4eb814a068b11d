#!/usr/bin/env bash
# Screenshots of the forms demo on real windows: runs the wine64 build (made beforehand,
# e.g. by "./tessaly screenshots") under its own Xvfb and stores PNGs taken with
# ImageMagick's import in build/screenshots/. Builds nothing itself.
#   scripts/screenshots.sh [BUILD_DIR]    (default: build/mingw-x86_64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/mingw-x86_64}
demo=$build/tools/formsdemo.exe
out=$root/build/screenshots
[ -f "$demo" ] || { echo "no $demo: build the mingw-x86_64 preset first" >&2; exit 1; }
mkdir -p "$out"
rm -f "$out"/*.png

# A display of our own.
. "$root/scripts/lib.sh"
unset DISPLAY
own_display 1024x768x24 || { echo "no X display could be started" >&2; exit 1; }

# A wine prefix of its own: wine's desktop process stays on the display it started with,
# so the prefix's wine server starts here, on this display, and ends with the script.
export TESSALY_WINEPREFIX=${TESSALY_SCREENSHOT_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/wineprefix-screenshots}
use_wine_prefix

log=$(mktemp)
demo_pid=
failed=0
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  stop_wineserver
  stop_display
  if [ "$failed" -ne 0 ]; then
    echo "demo output:" >&2
    tail -20 "$log" "$log.err" >&2 || true
  fi
  rm -f "$log" "$log.err"
}
trap cleanup EXIT
stop_wineserver

# Wine's own desktop window manages the windows: captions, frames and maximising as on
# Windows (a bare X server has no window manager).
"$root/scripts/wine-run" explorer /desktop=tessaly,1024x768 "$demo" --seconds 6 \
  >"$log" 2>"$log.err" &
demo_pid=$!

# Waits until the demo has printed a line (its lines end in CR LF), then lets the window
# system settle.
wait_for() {
  local line=$1 i
  for i in $(seq 1 1800); do
    tr -d '\r' <"$log" | grep -qx "$line" && { sleep 0.5; return 0; }
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the demo never printed \"$line\"" >&2
  failed=1
  return 1
}
shot() {
  import -window root "$out/$1.png"
  echo "$out/$1.png"
}

wait_for "position 40" && shot 1-moving
wait_for "full" && shot 2-full
wait_for "backdrop" && sleep 1 && shot 3-backdrop
wait "$demo_pid" || true
demo_pid=
exit "$failed"
