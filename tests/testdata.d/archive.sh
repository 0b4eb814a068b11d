#!/usr/bin/env bash
# Archives for the archive-directory suite, written by Info-ZIP zip, each with the
# listing `unzip -v` gives of it (NAME.unzip-v.txt) so that every suite, native or
# under wine, can compare without running unzip itself.
set -euo pipefail
mkdir -p archive && cd archive
src=$(mktemp -d)
trap 'rm -rf "$src"' EXIT
mkdir -p "$src/docs/sub" "$src/bin"
printf 'hello, world\n' > "$src/docs/readme.txt"
seq 1 20000 > "$src/docs/sub/numbers.txt"
head -c 70000 /dev/urandom > "$src/bin/noise.bin"
: > "$src/docs/empty.txt"
# A fixed time keeps the listings stable.
find "$src" -exec touch -t 202001021304.06 {} +

( cd "$src" && zip -q -X -0 -r "$OLDPWD/stored.zip" docs bin )
( cd "$src" && zip -q -9 -r "$OLDPWD/deflated.zip" docs bin )   # with extra fields
( cd "$src" && zip -q -r -z "$OLDPWD/comments.zip" docs <<< "The archive's comment" )
( cd "$src" && printf 'readme comment\n' | zip -q -c "$OLDPWD/comments.zip" docs/readme.txt )
( cd "$src" && zip -q -fd -r "$OLDPWD/descriptors.zip" docs )   # data descriptors forced
( cd "$src" && cat docs/sub/numbers.txt | zip -q - - > "$OLDPWD/streamed.zip" )
# A split set, renamed to numbered parts: split.001, split.002, ... the last part (the
# one with the end record) included.
( cd "$src" && head -c 150000 /dev/urandom > big.bin && touch -t 202001021304.06 big.bin &&
  zip -q -0 -r -s 64k "$OLDPWD/split.zip" big.bin docs )
n=$(ls split.z[0-9][0-9] | wc -l)
for i in $(seq 1 "$n"); do mv "split.z$(printf %02d "$i")" "split.$(printf %03d "$i")"; done
mv split.zip "split.$(printf %03d $((n + 1)))"
echo $((n + 1)) > split.parts
# The reference listing of the split set comes from the same set joined into one file.
tmpj=$(mktemp -d)
for i in $(seq 1 "$n"); do cp "split.$(printf %03d "$i")" "$tmpj/s.z$(printf %02d "$i")"; done
cp "split.$(printf %03d $((n + 1)))" "$tmpj/s.zip"
zip -q -s 0 "$tmpj/s.zip" --out "$tmpj/joined.zip"
unzip -v "$tmpj/joined.zip" > split.unzip-v.txt
rm -rf "$tmpj"

for z in stored deflated comments descriptors streamed; do
  unzip -v "$z.zip" > "$z.unzip-v.txt"
done
