#!/usr/bin/env bash
# The real Windows setup under wine64 with real windows: a setup made from the x86_64
# stub, run with /SILENT; the autopilot must go through every page and install.
#   setup-wine-silent.sh STUB.exe WORK_DIR
set -euo pipefail
stub=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
for tool in python3 Xvfb; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done
rm -rf "$work" && mkdir -p "$work"
dest="TessalySilent$$"
python3 "$here/make-setup.py" "$stub" "$work/setup.exe" \
  "autorun1.inf=Install<Program Files=D:\\build\\app.txt\nApplication Name=Demo\nDestinationDir=$dest\nLicenseFile=lic.txt\nAllowuser=1\n" \
  "lx001p.txt=Terms\n" "app.txt=hello" "allfiles.dat=autorun1.inf\nlx001p.txt\napp.txt\n"

. "$root/scripts/own-display.sh"
own_display 140 169 || true # without a display wine fails below, with its own message
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true' EXIT

status=0
"$root/scripts/wine-run" "$work/setup.exe" /SILENT "/LOG=Z:${work//\//\\}\\setup.log" \
  >"$work/out" 2>"$work/err" || status=$?
fail() { echo "FAIL: $*" >&2; cat "$work/out" "$work/err" "$work/setup.log" >&2 || true; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status"
for text in "== Welcome ==" "== License Agreement ==" "== Install ==" "] 100%" \
  "== Installation Complete =="; do
  grep -qF -- "$text" "$work/out" || fail "no \"$text\" on the terminal"
done
grep -q "Copying Z:.*app.txt" "$work/setup.log" || fail "app.txt was not placed"
prefix=${TESSALY_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tessaly/wineprefix}
[ "$(cat "$prefix/drive_c/$dest/app.txt")" = hello ] || fail "C:\\$dest\\app.txt missing"
rm -rf "${prefix:?}/drive_c/$dest"
echo "ok: the x86_64 setup installed with /SILENT under wine64"
