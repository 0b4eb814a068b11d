#!/usr/bin/env bash
# Archives for the extraction suite, written by Info-ZIP zip from one source tree
# (extract/tree), which the suite compares the extracted files with.
set -euo pipefail
mkdir -p extract && cd extract
rm -rf tree && mkdir -p tree/docs/sub tree/bin tree/emptydir
seq 1 30000 > tree/docs/sub/numbers.txt
printf 'hello, world\n' > tree/docs/readme.txt
: > tree/docs/empty.txt
printf 'x' > tree/one.txt
head -c 200000 /dev/urandom > tree/bin/noise.bin
head -c 100000 /dev/zero > tree/bin/zeros.bin
# Text with long-distance repeats: a few C++ headers, twice.
cat /usr/include/c++/12/vector /usr/include/c++/12/bits/stl_vector.h > tree/docs/headers.txt
cat tree/docs/headers.txt tree/docs/headers.txt > tree/docs/headers2.txt
find tree -exec touch -t 202001021304.06 {} +

for level in 0 1 2 3 4 5 6 7 8 9; do
  ( cd tree && zip -q -X -"$level" -r "../level$level.zip" . )
done
( cd tree && zip -q -X -P secret -r ../encrypted.zip . )
( cd tree && zip -q -X -P secret -fd -r ../encrypted-descriptors.zip . )
# Written to a pipe: sizes and CRCs come in data descriptors behind the data.
( cd tree && zip -q -X -r - . | cat > ../streamed.zip )
# Split sets, renamed to numbered parts (split.001, split.002, ...; the last part holds
# the end record). Stored and encrypted data runs across the part boundaries.
split_set() { # NAME ZIP-OPTIONS...
  local name=$1
  shift
  ( cd tree && zip -q -X -r -s 64k "$@" "../$name.zip" docs bin )
  local n i
  n=$(ls "$name".z[0-9][0-9] | wc -l)
  for i in $(seq 1 "$n"); do mv "$name.z$(printf %02d "$i")" "$name.$(printf %03d "$i")"; done
  mv "$name.zip" "$name.$(printf %03d $((n + 1)))"
  echo $((n + 1)) > "$name.parts"
}
split_set split -0
split_set splitenc -6 -P secret
