#!/usr/bin/env bash
# tzip as a person uses it: listings against Info-ZIP's, the setup payload through
# --signatures, and the exit statuses. Usage: tzip-cli.sh TZIP TESTDATA_DIR
set -uo pipefail
tzip=$1 data=$2/archive
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0 passes=0
check() { # description, then a command that must succeed
  local what=$1; shift
  if "$@"; then passes=$((passes + 1)); else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
status_is() { # expected status, command...
  local want=$1; shift
  "$@" >"$work/out" 2>"$work/err"; local got=$?
  [ "$got" = "$want" ] || { echo "  status $got, wanted $want: $*"; cat "$work/err"; return 1; }
}

# Every name, size and CRC that unzip -v shows appears on tzip -v's line for that name.
same_as_unzip() {
  local zip=$1
  "$tzip" -v "$zip" >"$work/tz" || return 1
  unzip -Z -l "$zip" >/dev/null 2>&1 || return 1
  local ok=0
  while read -r length method size _ _ _ crc name; do
    local winname=${name//\//\\}
    grep -F -- "$winname" "$work/tz" | grep -q -E "^ *$length .* $size .* $crc " || {
      echo "  $zip: $name ($length $size $crc) not listed alike"; ok=1; }
  done < <(unzip -v "$zip" | awk 'NR>3 && $1 ~ /^[0-9]+$/ && NF>=8 && $8 != "files" {print $1, $2, $3, $4, $5, $6, $7, $8}')
  return $ok
}
for z in stored deflated comments descriptors streamed; do
  check "tzip -v lists $z.zip as unzip -v does" same_as_unzip "$data/$z.zip"
done

# The setup's payload: standard records re-signed, behind 336,384 bytes of program image
# that hold one rejected local signature.
python3 - "$data/deflated.zip" "$work/backup.zip" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
for old, new in ((b'PK\x01\x02', b'\xe9\x03\x00\x00'), (b'PK\x03\x04', b'\xdb\x59\x00\x00'),
                 (b'PK\x05\x06', b'\xc0\x5d\x00\x00')):
    data = data.replace(old, new)
image = bytearray(336384)
image[1000:1006] = b'\xdb\x59\x00\x00\xb8\xe9'
open(sys.argv[2], 'wb').write(bytes(image) + data)
PY
payload_lists() {
  "$tzip" -l --signatures 0x3E9,0x59DB,0x5DC0 "$work/backup.zip" >"$work/p" || return 1
  "$tzip" -l "$data/deflated.zip" >"$work/d" || return 1
  # Same entries in the same (file) order, and there are entries.
  awk 'NR>3 {print $NF}' "$work/p" | grep -v files >"$work/p.names"
  awk 'NR>3 {print $NF}' "$work/d" | grep -v files >"$work/d.names"
  grep -q 'noise.bin' "$work/p.names" && diff "$work/p.names" "$work/d.names"
}
check "the setup payload lists through --signatures" payload_lists
check "standard signatures do not find the payload" status_is 2 "$tzip" -l "$work/backup.zip"

printf 'not an archive at all, just text that is long enough' > "$work/garbage.zip"
check "missing archive: status 2" status_is 2 "$tzip" -l "$work/missing.zip"
check "missing archive: the open error" grep -q "Cannot open file" "$work/err"
check "no end record: status 2" status_is 2 "$tzip" -l "$work/garbage.zip"
check "no end record: the component's message" grep -q "Incomplete Zip File" "$work/err"
check "no arguments: status 3" status_is 3 "$tzip"
check "unknown option: status 3" status_is 3 "$tzip" --bogus "$data/stored.zip"
check "bad sort mode: status 3" status_is 3 "$tzip" -l --sort sideways "$data/stored.zip"
check "bad signatures: status 3" status_is 3 "$tzip" -l --signatures 1,2 "$data/stored.zip"

echo "tzip-cli: $passes passed, $fails failed"
[ "$fails" = 0 ]
