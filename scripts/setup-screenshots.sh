#!/usr/bin/env bash
# Screenshots of the real x86_64 setup under wine64, one per stage of a run: the start-up
# form while staging, the backdrop with a title, welcome, licence, the install page with
# the folder chooser open, progress, finish. A person's clicks are played with xdotool at
# the controls' places; the setup's log (/LOG=) says when each stage has come.
# TESSALY_SCREENSHOT_DPI=144 takes them with wine's screen at 144 DPI (setup-144dpi-*.png).
#   scripts/setup-screenshots.sh [BUILD_DIR]    (default: build/mingw-x86_64)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/mingw-x86_64}
stub=$build/tools/tessaly-setup.exe
out=$root/build/screenshots
[ -f "$stub" ] || { echo "no $stub: build the mingw-x86_64 preset first" >&2; exit 1; }
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
dpi=${TESSALY_SCREENSHOT_DPI:-96}
tag=$([ "$dpi" = 96 ] || echo "${dpi}dpi-")
mkdir -p "$out"
rm -f "$out"/setup-"$tag"[0-9]*.png
work=$(mktemp -d)

# A payload big enough that staging and installing last long enough to be seen.
script="WindowTitle=Tessaly Demo Setup\nApplication Name=Tessaly Demo\nDestinationDir=Tessaly Demo\n"
script+="LicenseFile=licence.txt\nAllowuser=1\nApplication Executable=demo.txt\n"
# One large file first: the progress form stays up while it is copied.
script+="Install<Program Files=D:\\build\\large.bin\n"
for i in $(seq 1 40); do
  script+="Install<Program Files=D:\\build\\part$i.bin\n"
done
terms=
for i in $(seq 1 40); do
  terms+="$i. The licensee may install this demonstration as often as it likes.\n"
done
parts=()
for i in $(seq 1 40); do parts+=("part$i.bin=@16"); done
python3 "$root/tests/common/setupzip.py" setup "$stub" "$work/setup.exe" "autorun1.inf=$script" \
  "lx001p.txt=$terms" "allfiles.dat=autorun1.inf\nlx001p.txt\n" "large.bin=@1536" "${parts[@]}"

# A display and a wine prefix of our own: wine's desktop process stays on the display it
# started with, so the prefix's wine server starts here, on this display, and ends with
# the script.
. "$root/scripts/lib.sh"
unset DISPLAY
own_display 1024x768x24 || { echo "no X display could be started" >&2; exit 1; }
export TESSALY_WINEPREFIX=${TESSALY_SCREENSHOT_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/wineprefix-screenshots}
use_wine_prefix
prefix=$TESSALY_WINEPREFIX
pid=
failed=0
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  stop_wineserver
  stop_display
  [ "$failed" -ne 0 ] && { echo "setup log:" >&2; cat "$work/setup.log" >&2 || true; }
  rm -rf "$work" "${prefix:?}/drive_c/Tessaly Demo"
}
trap cleanup EXIT
stop_wineserver

# Wine takes the screen's DPI from the user's desktop settings when a program starts.
"$root/scripts/wine-run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
  /d "$dpi" /f >/dev/null 2>&1

log=$work/setup.log
"$root/scripts/wine-run" explorer /desktop=tessaly,1024x768 "$work/setup.exe" \
  "/LOG=Z:${log//\//\\}" >"$work/out" 2>&1 &
pid=$!

wait_for() {
  local text=$1 i
  for i in $(seq 1 1200); do
    grep -qF -- "$text" "$log" 2>/dev/null && { sleep "${2:-0.7}"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the setup never logged \"$text\"" >&2
  failed=1
  exit 1
}
shot() { import -window root "$out/setup-$tag$1.png"; echo "$out/setup-$tag$1.png"; }

# Client areas are centred on the 1024 x 768 screen; wine's dialog frame puts the client
# area FRAME_X pixels right of and FRAME_Y pixels below the window's corner.
frame_x=${FRAME_X:-3} frame_y=${FRAME_Y:-22} frame_w=6 frame_h=25
# All of them in 96-DPI units, scaled to the screen's DPI.
s() { echo $((($1 * dpi + 48) / 96)); }
click() { # client width and height of the form, then the control's left, top, width, height
  local cw=$(s $1) ch=$(s $2) l=$(s $3) t=$(s $4) w=$(s $5) h=$(s $6)
  local frame_x=$(s $frame_x) frame_y=$(s $frame_y) frame_w=$(s $frame_w) frame_h=$(s $frame_h)
  local x=$(((1024 - cw - frame_w) / 2 + frame_x + l + w / 2))
  local y=$(((768 - ch - frame_h) / 2 + frame_y + t + h / 2))
  xdotool mousemove "$x" "$y" click 1
  sleep 0.6
}

wait_for "Staged " 0.2 && shot 1-staging
wait_for "Page: Welcome" 1.5 && shot 2-backdrop-welcome
click 475 341 384 308 75 25                     # Next>
wait_for "Page: License Agreement" && shot 3-licence
click 476 347 12 300 197 17                      # I accept the License Agreement
click 476 347 380 308 77 25                      # I Agree
wait_for "Page: Install" && shot 4-install
click 477 348 $((156 + 236)) $((236 + 36)) 73 21 # Browse, inside the group box
sleep 1 && shot 5-chooser
click 259 269 100 240 75 25                      # Cancel
click 477 348 396 320 75 25                      # Install
# Once the large file is placed, the form names each copy while the small ones follow.
# The name is drawn at the next message pump, which after the large file waits for its
# deletion, so shots are taken until the Current Operation box (on the centred form) holds
# text. A shot without the box's top edge is the finish page: the progress form has gone.
below() { # below VALUE LIMIT
  awk -v v="$1" -v l="$2" 'BEGIN { exit !(v < l) }'
}
crop() { # width, height, left, top of an area at 96 DPI, scaled about the screen's centre
  echo "$(s $1)x$(s $2)+$((512 + $(s $(($3 - 512)))))+$((384 + $(s $(($4 - 384)))))"
}
progress_page() {
  below "$(convert "$1" -crop "$(crop 200 1 500 390)" -format '%[fx:mean]' info:)" 0.8
}
operation_text() {
  below "$(convert "$1" -crop "$(crop 270 100 445 405)" -format '%[fx:minima.intensity]' info:)" 0.5
}
wait_for "Copying " 0.2
shown=
for _ in $(seq 1 40); do
  import -window root "$work/progress.png"
  progress_page "$work/progress.png" || break
  cp "$work/progress.png" "$out/setup-${tag}6-progress.png"
  operation_text "$work/progress.png" && { shown=yes; break; }
  sleep 0.1
done
[ -n "$shown" ] || echo "warning: no progress shot shows the Current Operation text" >&2
[ -f "$out/setup-${tag}6-progress.png" ] && echo "$out/setup-${tag}6-progress.png"
wait_for "Page: Installation Complete" && shot 7-finish
click 475 348 384 316 75 25                      # Finish
wait "$pid" || true
pid=
exit "$failed"
