#!/usr/bin/env bash
# A signed win64 setup under wine64: the native builder packs a small application into
# the x86_64 stub and signs it through osslsigncode (a self-signed certificate made here),
# osslsigncode verifies it against that certificate, and the signed setup installs with
# /VERYSILENT: its payload is read up to the certificate table, not to the file's end.
#
#   pack-signed-wine.sh NATIVE_BUILD WIN64_BUILD WORK_DIR
#
# Uses TESSALY_WINEPREFIX (default: the test command's prefix) and DISPLAY; without a
# display it starts an Xvfb of its own and stops it, and the wineserver bound to it, at the
# end. Exit status: 0 installed, 1 not, 77 a tool or build is missing (a failure under CI=true).
set -euo pipefail
native=$(realpath -m "$1")
win64=$(realpath -m "$2")
work=$(realpath -m "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/lib.sh"
use_wine_prefix
export WINEDEBUG=-all

die() { printf 'signed setup under wine: %s\n' "$*" >&2; exit 1; }
missing() {
  [ "${CI:-}" = true ] && die "$* (required under CI=true)"
  printf 'signed setup under wine skipped: %s\n' "$*" >&2
  exit 77
}
[ -x "$native/tools/tessaly-pack" ] ||
  missing "no native tessaly-pack in $native/tools (build the release preset first)"
[ -f "$win64/tools/tessaly-setup.exe" ] || missing "no tools/tessaly-setup.exe in $win64"
for tool in osslsigncode openssl timeout; do
  command -v "$tool" >/dev/null || missing "$tool is not installed"
done
[ -n "${DISPLAY:-}" ] || command -v Xvfb >/dev/null || missing "no DISPLAY and no Xvfb"

setup=
cleanup() {
  [ -n "$setup" ] && kill -9 "$setup" 2>/dev/null || true
  stop_own_display
}
trap cleanup EXIT
own_display || die "no display for Xvfb"

rm -rf "$work"
mkdir -p "$work/maker"
dest="TessalySigned$$"
printf 'signed hello' >"$work/maker/app.txt"
printf '%s\r\n' 'Install<Program Files=app.txt' "Application Name=Signed$$" "DestinationDir=$dest" \
  'Application Version=1.2.3' 'Publisher=Tessaly Tests' >"$work/maker/setup.inf"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj '/CN=Tessaly Test Signer' -addext extendedKeyUsage=codeSigning >/dev/null 2>&1 ||
  die "openssl could not make the test certificate"

"$native/tools/tessaly-pack" -q --stub "$win64/tools/tessaly-setup.exe" --no-uninstaller \
  --sign-cert "$work/cert.pem" --sign-key "$work/key.pem" "$work/maker/setup.inf" \
  -o "$work/signed-setup.exe" || die "tessaly-pack could not build the signed setup"
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/signed-setup.exe" >"$work/verify.txt" 2>&1 ||
  { cat "$work/verify.txt" >&2; die "osslsigncode does not verify the signed setup"; }
grep -q 'Signature verification: ok' "$work/verify.txt" || die "no verified signature"
echo "ok: the signed setup verifies against its certificate"

# The setup never runs longer than four minutes; whatever it left running is killed.
winlog="Z:$(tr / '\\' <<<"$work")\\setup.log"
timeout -k 10 240 "$root/scripts/wine-run" "$work/signed-setup.exe" /VERYSILENT "/LOG=$winlog" \
  >"$work/setup.out" 2>&1 &
setup=$!
status=0
wait "$setup" || status=$?
setup=
[ "$status" -ne 124 ] && [ "$status" -ne 137 ] || die "the setup did not end within 4 minutes"
[ "$status" -eq 0 ] || { cat "$work/setup.log" >&2 2>/dev/null || true; die "the setup ended with $status"; }
placed="$WINEPREFIX/drive_c/$dest/app.txt"
[ "$(cat "$placed" 2>/dev/null)" = 'signed hello' ] ||
  { cat "$work/setup.log" >&2 2>/dev/null || true; die "C:\\$dest\\app.txt was not installed"; }
rm -rf "${WINEPREFIX:?}/drive_c/$dest"
echo "ok: the signed x86_64 setup installed with /VERYSILENT under wine64"
