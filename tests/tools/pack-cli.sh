#!/usr/bin/env bash
# tessaly-pack as a maker uses it: what it builds must list and extract with tzip under
# the setup's signatures, read back the setup's way (copy from 260096, scan), pass
# Info-ZIP's and 7-Zip's tests once re-signed, and come out the same from the same
# inputs. Usage: pack-cli.sh TESSALY_PACK TZIP
set -uo pipefail
pack=$1 tzip=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TESSALY_MACHINE=$work/machine TZ=UTC
unset SOURCE_DATE_EPOCH
sigs=0x3E9,0x59DB,0x5DC0
. "$(dirname "$0")/cli-checks.sh"
for tool in unzip 7z python3; do
  command -v $tool >/dev/null || { echo "pack-cli: $tool is missing"; exit 1; }
done

# The maker's folder: a compressible program, incompressible data, an empty file, a
# file in a subfolder, a licence and a picture.
src=$work/src
mkdir -p "$src/sub"
seq 1 20000 >"$src/App.exe"
python3 -c "import random,sys; r=random.Random(7); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(70000)))" >"$src/noise.bin"
: >"$src/empty.txt"
printf 'one' >"$src/sub/One.dat"
printf 'The licence.\r\n' >"$src/lic.txt"
printf '\xff\xd8\xff\xe0 a JPEG picture' >"$src/pic.jpg"
printf '%s\r\n' 'Install<Program Files=D:\build\App.exe' 'Install<Program Files=noise.bin' \
  'Install<Program Files=empty.txt' 'Install<Program Files=sub\One.dat' 'Application Name=App' \
  'DestinationDir=Program Files\App' 'uninstall=1' 'LicenseFile=C:\Docs\lic.txt' 'BitMap=pic.jpg' \
  'Folder=Desktop' 'AddTarget<App.exe,App' >"$src/setup.inf"
# Stubs: a long one of plain bytes, a short one, and fake uninstallers.
yes 'stub program image' | head -c 300000 >"$work/stub.bin"
printf 'MZ short' >"$work/short.bin"
printf 'fake uninstaller' >"$work/tesswipe.exe"
names="App.exe noise.bin empty.txt One.dat lx001p.txt 463df4.jpg tesswipe.exe autorun1.inf allfiles.dat"

build() { # output, extra options...
  local out=$1; shift
  "$pack" -q --stub "$work/stub.bin" --uninstaller "$work/tesswipe.exe" "$@" "$src/setup.inf" -o "$out"
}
listed_names() { # archive, signatures: the names in archive order
  "$tzip" -l --signatures "$2" "$1" | awk 'NR>3 && $NF !~ /^-+$/ && $NF != "files" {print $NF}' | xargs
}

check "build: status 0" status_is 0 build "$work/setup.exe"
check "tzip lists every payload entry, in order" \
  test "$(listed_names "$work/setup.exe" $sigs)" = "$names"
check "incompressible data is stored, text deflated" bash -c \
  "'$tzip' -l --signatures $sigs '$work/setup.exe' | grep -E ' noise.bin$' | grep -q Stored &&
   '$tzip' -l --signatures $sigs '$work/setup.exe' | grep -E ' App.exe$' | grep -q Deflated"

extracted_exactly() {
  local d=$work/x
  rm -rf "$d"; mkdir "$d"
  "$tzip" -o -d "$d" --signatures $sigs "$work/setup.exe" >/dev/null || return 1
  for f in App.exe noise.bin empty.txt; do cmp -s "$src/$f" "$d/$f" || { echo "  $f differs"; return 1; }; done
  cmp -s "$src/sub/One.dat" "$d/One.dat" && cmp -s "$src/lic.txt" "$d/lx001p.txt" &&
    cmp -s "$src/pic.jpg" "$d/463df4.jpg" && cmp -s "$work/tesswipe.exe" "$d/tesswipe.exe" || return 1
  # The script byte for byte, with the uninstaller's file line added in its own line ends.
  { cat "$src/setup.inf"; printf 'Install<Windows Files=tesswipe.exe\r\n'; } | cmp -s - "$d/autorun1.inf" ||
    { echo "  autorun1.inf differs"; return 1; }
  # The staging list names every entry, itself included.
  test "$(tr -d '\r' <"$d/allfiles.dat" | xargs)" = "$names"
}
check "tzip extracts the exact source bytes" extracted_exactly

# The setup's way: the file from offset 260096 on, found by the local-header scan.
tail -c +260097 "$work/setup.exe" >"$work/backup.zip"
check "read back from 260096, the scan finds the same entries" \
  test "$(listed_names "$work/backup.zip" $sigs)" = "$names"
check "read back from 260096, every entry tests OK" \
  status_is 0 "$tzip" -t --signatures $sigs "$work/backup.zip"

# The records re-signed to the standard signatures, walked from the end record (a blind
# replace could hit the data).
python3 "$(dirname "$0")/../common/setupzip.py" resign zip "$work/setup.exe" "$work/standard.zip"
check "re-signed: unzip -t accepts every record" status_is 0 unzip -t "$work/standard.zip"
check "re-signed: 7z t accepts every record" bash -c "7z t '$work/standard.zip' | grep -q 'Everything is Ok'"

# A short stub is padded with zeros to the copy offset, where the archive begins.
padded() {
  status_is 0 build "$work/short.exe" --stub "$work/short.bin" || return 1
  python3 - "$work/short.exe" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'MZ short', 'stub bytes'
assert d[8:260096] == bytes(260096 - 8), 'padding'
assert d[260096:260100] == b'\xdb\x59\x00\x00', 'archive at 260096'
PY
}
check "a short stub is padded to 260096" padded
check "a long stub is kept whole, the archive behind it" python3 -c "
import sys; d = open('$work/setup.exe', 'rb').read()
assert d[:300000] == open('$work/stub.bin', 'rb').read() and d[300000:300004] == b'\xdb\x59\x00\x00'"

# A local header planted in the stub behind 260096 would become a false entry.
python3 - "$work/stub.bin" "$work/planted.bin" "$work/early.bin" <<'PY'
import sys
d = bytearray(open(sys.argv[1], 'rb').read())
e = bytearray(d)
d[270000:270006] = b'\xdb\x59\x00\x00\x14\x00'
open(sys.argv[2], 'wb').write(d)
e[1000:1006] = b'\xdb\x59\x00\x00\x14\x00'  # before the copy offset: never seen
open(sys.argv[3], 'wb').write(e)
PY
check "a planted false header is refused: status 2" \
  status_is 2 build "$work/planted.exe" --stub "$work/planted.bin"
check "the refusal names the offset" grep -q "false local header at offset 270000" "$work/err"
check "the refused output is not left behind" test ! -e "$work/planted.exe" -a ! -e "$work/planted.exe.part"
check "a header-like stub part before 260096 is harmless" \
  status_is 0 build "$work/early.exe" --stub "$work/early.bin"

# The same inputs give the same bytes; so does a copy with other timestamps under one
# SOURCE_DATE_EPOCH.
build "$work/again.exe"
check "two builds are identical" cmp -s "$work/setup.exe" "$work/again.exe"
cp -r "$src" "$work/copy"
find "$work/copy" -exec touch -d '2031-05-06 07:08:09' {} +
check "a copy with other timestamps, one SOURCE_DATE_EPOCH: identical" bash -c "
  export SOURCE_DATE_EPOCH=1700000000
  '$pack' -q --stub '$work/stub.bin' --uninstaller '$work/tesswipe.exe' '$src/setup.inf' -o '$work/e1.exe' &&
  '$pack' -q --stub '$work/stub.bin' --uninstaller '$work/tesswipe.exe' '$work/copy/setup.inf' -o '$work/e2.exe' &&
  cmp -s '$work/e1.exe' '$work/e2.exe' && ! cmp -s '$work/e1.exe' '$work/setup.exe'"
check "dates clamp to SOURCE_DATE_EPOCH" bash -c "
  '$tzip' -l --signatures $sigs '$work/e2.exe' | grep -E ' App.exe$' | grep -q '2023-11-14 22:13'"
touch -d '1975-01-01' "$work/copy/empty.txt"
chmod a-w "$work/copy/noise.bin"
check "a date before 1980 becomes 1980-01-01; read-only is kept" bash -c "
  '$pack' -q --stub '$work/stub.bin' --uninstaller '$work/tesswipe.exe' '$work/copy/setup.inf' -o '$work/old.exe' &&
  '$tzip' -l --signatures $sigs '$work/old.exe' >'$work/old.txt' &&
  grep -E ' empty.txt$' '$work/old.txt' | grep -q '1980-01-01 00:00' &&
  grep -E ' noise.bin$' '$work/old.txt' | grep -qE ' r[-a-z]*a '"
chmod u+w "$work/copy/noise.bin"

# Options.
check "--password: tzip tests with it" bash -c "
  '$pack' -q --stub '$work/stub.bin' --uninstaller '$work/tesswipe.exe' --password 's3cret' '$src/setup.inf' -o '$work/pw.exe' &&
  '$tzip' -t -P s3cret --signatures $sigs '$work/pw.exe' >/dev/null &&
  ! '$tzip' -t -P wrong --signatures $sigs '$work/pw.exe' >/dev/null 2>&1"
printf 'fromfile\n' >"$work/pw.txt"
check "--password-file: the file's first line is the password" bash -c "
  '$pack' -q --stub '$work/stub.bin' --uninstaller '$work/tesswipe.exe' --password-file '$work/pw.txt' '$src/setup.inf' -o '$work/pwf.exe' &&
  '$tzip' -t -P fromfile --signatures $sigs '$work/pwf.exe' >/dev/null"
check "--level 0 stores every entry" bash -c "
  '$pack' -q --stub '$work/stub.bin' --uninstaller '$work/tesswipe.exe' --level 0 '$src/setup.inf' -o '$work/l0.exe' &&
  ! '$tzip' -l --signatures $sigs '$work/l0.exe' | grep -q Deflated"
no_uninstaller() {
  status_is 0 build "$work/nu.exe" --no-uninstaller || return 1
  test "$(listed_names "$work/nu.exe" $sigs)" = "${names/tesswipe.exe /}" || return 1
  rm -rf "$work/nu"; mkdir "$work/nu"
  "$tzip" -o -d "$work/nu" --signatures $sigs "$work/nu.exe" autorun1.inf >/dev/null &&
    cmp -s "$src/setup.inf" "$work/nu/autorun1.inf"
}
check "--no-uninstaller: the script goes in byte for byte" no_uninstaller

# Finding stubs and uninstallers: beside the builder in a build tree, in the sibling
# cross builds, and in the installed layout. A copy of the builder shows each.
mkdir -p "$work/tree/release/tools" "$work/tree/mingw-i686/tools" "$work/inst/bin" \
  "$work/inst/lib/tessaly/win64"
cp "$pack" "$work/tree/release/tools/tessaly-pack"
cp "$pack" "$work/inst/bin/tessaly-pack"
check "no native stub: status 2" status_is 2 "$work/tree/release/tools/tessaly-pack" --stub native "$src/setup.inf" -o "$work/n.exe"
check "no native stub: the message names where it looked" grep -q "tree/release/tools/tessaly-setup" "$work/err"
cp /bin/true "$work/tree/release/tools/tessaly-setup"
check "native stub but no uninstaller: status 2" status_is 2 "$work/tree/release/tools/tessaly-pack" --stub native "$src/setup.inf" -o "$work/n"
check "missing uninstaller: the message names where it looked" grep -q "tree/release/tools/tesswipe" "$work/err"
cp /bin/true "$work/tree/release/tools/tesswipe"
check "native stub from the build tree: built" status_is 0 "$work/tree/release/tools/tessaly-pack" -q --stub native "$src/setup.inf" -o "$work/n"
check "a native output is executable" test -x "$work/n"
cp "$work/stub.bin" "$work/tree/mingw-i686/tools/tessaly-setup.exe"
cp "$work/tesswipe.exe" "$work/tree/mingw-i686/tools/tesswipe.exe"
check "win32 stub from the sibling build: built" status_is 0 "$work/tree/release/tools/tessaly-pack" -q "$src/setup.inf" -o "$work/w32.exe"
check "the win32 output is not made executable" test ! -x "$work/w32.exe"
cp "$work/stub.bin" "$work/inst/lib/tessaly/win64/tessaly-setup.exe"
cp "$work/tesswipe.exe" "$work/inst/lib/tessaly/win64/tesswipe.exe"
check "win64 stub from the installed layout: built" status_is 0 "$work/inst/bin/tessaly-pack" -q --stub win64 "$src/setup.inf" -o "$work/w64.exe"

# Exit statuses and the lint's report.
printf 'Application Name=App\r\n Folder=Desktop\r\nInstall<Program Files=Missing.exe\r\n' >"$src/bad.inf"
printf 'Application Name=App\r\nDestinationDir=Program Files\\App\r\nLevle=9\r\n' >"$src/warn.inf"
check "lint errors: status 1" status_is 1 "$pack" --stub "$work/stub.bin" "$src/bad.inf" -o "$work/bad.exe"
check "lint errors: SCRIPT:LINE: error: reason" grep -q "bad.inf:2: error: blanks before 'Folder='" "$work/err"
check "lint errors: the missing file on its line" grep -q "bad.inf:3: error: file 'Missing.exe'" "$work/err"
check "lint errors: nothing built" test ! -e "$work/bad.exe"
check "--lint alone: status 1 on errors" status_is 1 "$pack" --lint "$src/bad.inf"
check "--lint alone: status 0 on warnings" status_is 0 "$pack" --lint "$src/warn.inf"
check "--lint alone: the warning shows" grep -q "warn.inf:3: warning: .*did you mean 'Level='" "$work/err"
check "--werror: warnings stop the build" status_is 1 "$pack" --werror --lint "$src/warn.inf"
check "missing script: status 2" status_is 2 "$pack" --lint "$src/none.inf"
check "no arguments: status 3" status_is 3 "$pack"
check "no output: status 3" status_is 3 "$pack" "$src/setup.inf"
check "bad level: status 3" status_is 3 "$pack" --level 13 "$src/setup.inf" -o "$work/x.exe"
check "unknown option: status 3" status_is 3 "$pack" --bogus "$src/setup.inf" -o "$work/x.exe"
check "unwritable output: status 2" status_is 2 build "$work/no/such/dir/setup.exe"

# The output never replaces an input, whatever name leads to it: status 2 before anything
# is written, the input byte for byte as it was.
ln -s "$src/setup.inf" "$work/link.inf"
refuses_input() { # output, the input it leads to, how the message names the input
  local out=$1 input=$2 what=$3
  cp "$input" "$work/kept"
  status_is 2 build "$out" || return 1
  grep -qF "is one of the inputs ($what)" "$work/err" || { cat "$work/err"; return 1; }
  cmp -s "$input" "$work/kept" || { echo "  $input changed"; return 1; }
  test ! -e "$out.part"
}
check "-o on the script: refused, untouched" refuses_input "$src/setup.inf" "$src/setup.inf" "the script"
check "-o on an Install file: refused, untouched" \
  refuses_input "$src/noise.bin" "$src/noise.bin" "the file 'noise.bin' of line 2"
check "-o through '..': refused, untouched" \
  refuses_input "$src/sub/../setup.inf" "$src/setup.inf" "the script"
check "-o through a link: refused, untouched" refuses_input "$work/link.inf" "$src/setup.inf" "the script"
check "-o on the licence: refused, untouched" refuses_input "$src/lic.txt" "$src/lic.txt" "the licence of line 8"
check "-o on the picture: refused, untouched" refuses_input "$src/pic.jpg" "$src/pic.jpg" "the picture of line 9"
check "-o on the stub: refused, untouched" refuses_input "$work/stub.bin" "$work/stub.bin" "the stub"
check "-o on the uninstaller: refused, untouched" \
  refuses_input "$work/tesswipe.exe" "$work/tesswipe.exe" "the uninstaller"
relative_dots() {
  cp "$src/setup.inf" "$work/kept"
  (cd "$src/sub" && "$pack" -q --stub "$work/stub.bin" --uninstaller "$work/tesswipe.exe" \
    ../setup.inf -o ./../sub/../setup.inf) >"$work/out" 2>"$work/err"
  local got=$?
  [ $got = 2 ] || { echo "  status $got"; cat "$work/err"; return 1; }
  grep -qF "the output ./../sub/../setup.inf is one of the inputs (the script)" "$work/err" &&
    cmp -s "$src/setup.inf" "$work/kept"
}
check "-o ./../sub/../setup.inf from another folder: refused, untouched" relative_dots
# The output is written first as OUTPUT.part: that name must not be an input either.
printf 'part data' >"$src/out.part"
printf 'Install<Program Files=out.part\r\nDestinationDir=Program Files\\App\r\n' >"$src/part.inf"
part_refused() {
  cp "$src/out.part" "$work/kept"
  status_is 2 "$pack" -q --stub "$work/stub.bin" "$src/part.inf" -o "$src/out" &&
    grep -q "out.part, which is one of the inputs" "$work/err" && cmp -s "$src/out.part" "$work/kept"
}
check "an output whose .part file is an input: refused, untouched" part_refused

# A UTF-8 licence goes into the payload in code page 1252, which the licence page reads.
printf 'Caf\xc3\xa9, \xe2\x82\xac 5\r\n' >"$src/utf8.txt"
printf 'Application Name=App\r\nDestinationDir=Program Files\\App\r\nLicenseFile=utf8.txt\r\n' >"$src/utf8.inf"
licence_converted() {
  status_is 0 "$pack" --stub "$work/stub.bin" "$src/utf8.inf" -o "$work/utf8.exe" || return 1
  grep -q "utf8.inf:3: warning: .*converted to code page 1252" "$work/err" || return 1
  rm -rf "$work/u"; mkdir "$work/u"
  "$tzip" -o -d "$work/u" --signatures $sigs "$work/utf8.exe" lx001p.txt >/dev/null &&
    printf 'Caf\xe9, \x80 5\r\n' | cmp -s - "$work/u/lx001p.txt"
}
check "a UTF-8 licence is packed in code page 1252" licence_converted

# Signing and the setup's icon: what cannot be done stops before anything is written.
printf 'key' >"$work/key.pem"
printf 'cert' >"$work/cert.pem"
printf '\0\0\1\0\0\0' >"$work/none.ico"
nothing_written() { # expected status, message, options...
  local want=$1 text=$2; shift 2
  rm -f "$work/refused.exe"
  status_is "$want" "$pack" -q --stub "$work/stub.bin" --uninstaller "$work/tesswipe.exe" "$@" \
    "$src/setup.inf" -o "$work/refused.exe" &&
    grep -q -- "$text" "$work/err" && [ ! -e "$work/refused.exe" ] && [ ! -e "$work/refused.exe.part" ]
}
no_signer() {
  rm -f "$work/refused.exe"
  status_is 2 env PATH=/nonexistent "$pack" -q --stub "$work/stub.bin" --uninstaller \
    "$work/tesswipe.exe" --sign-cert "$work/cert.pem" --sign-key "$work/key.pem" \
    "$src/setup.inf" -o "$work/refused.exe" &&
    grep -q 'osslsigncode, which is not on the PATH' "$work/err" && [ ! -e "$work/refused.exe" ]
}
check "signing without osslsigncode on the PATH: status 2, said, nothing written" no_signer
check "--sign-cert without --sign-key: bad usage" \
  nothing_written 3 'both --sign-cert FILE and --sign-key FILE' --sign-cert "$work/cert.pem"
check "--timestamp without signing: bad usage" \
  nothing_written 3 'go with --sign-cert' --timestamp http://ts.example
check "a signing key that cannot be read: status 2" \
  nothing_written 2 "cannot read $work/missing.pem" --sign-cert "$work/cert.pem" --sign-key "$work/missing.pem"
check "--icon with a stub that is no PE image: status 2" \
  nothing_written 2 '--icon needs a Windows stub' --icon "$work/none.ico"

echo "pack-cli: $passes passed, $fails failed"
[ "$fails" = 0 ]
