#!/usr/bin/env bash
# tzip as a person uses it: listings against Info-ZIP's, the setup payload through
# --signatures, and the exit statuses. Usage: tzip-cli.sh TZIP TESTDATA_DIR
set -uo pipefail
tzip=$1 data=$2/archive
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/cli-checks.sh"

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
python3 - "$data/deflated.zip" "$work/backup.zip" "$(dirname "$0")/../common" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
from setupzip import SETUP, ZIP, resign
image = bytearray(336384)
image[1000:1006] = b'\xdb\x59\x00\x00\xb8\xe9'
with open(sys.argv[1], 'rb') as f:
    payload = resign(f.read(), SETUP, ZIP)
open(sys.argv[2], 'wb').write(bytes(image) + payload)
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

# A Zip64 archive made by Info-ZIP (zip -fz: Zip64 extra fields and the Zip64 end record
# with its locator): listed as unzip lists it, tested, and extracted byte for byte.
mkdir -p "$work/z64src/sub"
printf 'first file\n' >"$work/z64src/a.txt"
head -c 300000 /dev/zero >"$work/z64src/sub/zeros.bin"
(cd "$work/z64src" && zip -q -fz -r "$work/z64.zip" a.txt sub)
zip64_records() { python3 -c "import sys; d=open(sys.argv[1],'rb').read(); sys.exit(0 if b'PK\x06\x06' in d and b'PK\x06\x07' in d else 1)" "$1"; }
check "zip -fz wrote the Zip64 end records" zip64_records "$work/z64.zip"
check "tzip -v lists the zip -fz archive as unzip -v does" same_as_unzip "$work/z64.zip"
check "tzip -t passes the zip -fz archive" status_is 0 "$tzip" -t "$work/z64.zip"
check "tzip extracts the zip -fz archive" status_is 0 "$tzip" -o -d "$work/z64out" "$work/z64.zip"
check "the zip -fz archive extracts byte for byte" cmp -s "$work/z64src/sub/zeros.bin" "$work/z64out/sub/zeros.bin"
check "the zip -fz archive's small file extracts byte for byte" cmp -s "$work/z64src/a.txt" "$work/z64out/a.txt"

# Messages name the archive and paths as they were typed.
status_is 2 "$tzip" -l "$work/missing.zip"
check "open error names the path as typed" grep -q "^tzip: $work/missing.zip: Cannot open file $work/missing.zip$" "$work/err"
status_is 2 "$tzip" -t "$work/garbage.zip"
check "a damaged archive is named" grep -q "^tzip: $work/garbage.zip: Incomplete Zip File$" "$work/err"

# Crafted archives.
python3 - "$work" <<'PY'
import struct, sys, zipfile, zlib
work = sys.argv[1]
with zipfile.ZipFile(work + '/ctl.zip', 'w') as z:
    z.writestr('bell\x07\x1b[2Jhidden\rshown.txt', 'x')
    z.writestr('dir/sub/a.txt', 'a')
    z.writestr('stream:', 'lost')
with zipfile.ZipFile(work + '/lzma.zip', 'w') as z:
    z.writestr('ok.txt', 'fine')
    z.writestr('packed.bin', '')  # CRC 0: once "extracted" as an empty file
data = bytearray(open(work + '/lzma.zip', 'rb').read())
central = data.find(b'PK\x01\x02', data.find(b'PK\x01\x02') + 4)
data[central + 10:central + 12] = struct.pack('<H', 14)  # LZMA
open(work + '/lzma.zip', 'wb').write(bytes(data))
# One stream under two names: the second entry's header lies in the first one's data.
with zipfile.ZipFile(work + '/bomb.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('one.txt', 'A' * 100000)
    z.writestr('two.txt', 'B')
data = bytearray(open(work + '/bomb.zip', 'rb').read())
central = data.find(b'PK\x01\x02', data.find(b'PK\x01\x02') + 4)
data[central + 42:central + 46] = struct.pack('<I', 40)
open(work + '/bomb.zip', 'wb').write(bytes(data))
PY
status_is 1 "$tzip" -t "$work/ctl.zip"
check "control characters are shown escaped" grep -qF 'bell^G^[[2Jhidden^Mshown.txt   OK' "$work/out"
check "no raw escape reaches the terminal" bash -c "! grep -q \$'\\e' '$work/out'"
check "-t names entries as -l does" grep -qF 'testing: dir\sub\a.txt   OK' "$work/out"
check "a name ending in a colon is reported" grep -qF 'skipping: stream:' "$work/out"
mkdir -p "$work/x"
check "unsupported method: status 1" status_is 1 "$tzip" -o -d "$work/x" "$work/lzma.zip"
check "unsupported method: said so" grep -qF 'packed.bin   unsupported compression method 14' "$work/out"
check "unsupported method: nothing written" test ! -e "$work/x/packed.bin"
status_is 1 "$tzip" -t -q "$work/ctl.zip"
check "-q: no line for a good file" bash -c "! grep -q '   OK' '$work/out'"
check "-q: problems still reported" grep -qF 'skipping: stream:' "$work/out"
check "overlapping entries: status 2" status_is 2 "$tzip" -o -d "$work/x" "$work/bomb.zip"
check "overlapping entries: possible zip bomb" grep -q "overlap: possible zip bomb" "$work/err"
check "overlapping entries: nothing written" test ! -e "$work/x/one.txt"

if [ -f "$2/extract/encrypted.zip" ]; then
  status_is 1 "$tzip" -t "$2/extract/encrypted.zip" </dev/null
  check "no -P and nobody to ask: a password is needed" grep -qF 'needs a password (give it with -P PASSWORD)' "$work/out"
  status_is 1 "$tzip" -t -P wrong "$2/extract/encrypted.zip" </dev/null
  check "a wrong -P: incorrect password" grep -qF 'incorrect password' "$work/out"
else
  echo "FAIL: no encrypted test archive"; fails=$((fails + 1))
fi

echo "tzip-cli: $passes passed, $fails failed"
[ "$fails" = 0 ]
