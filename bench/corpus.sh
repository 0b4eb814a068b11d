# The standard corpus of the comparison scripts, sourced by them: made the same way each
# time from files every machine of this kind has: C++ headers and package documentation
# (text, some of it already gzipped), shared libraries, and generated text; one flat
# folder, since a setup stages every file under its own name.
#
#   make_corpus FOLDER BYTES     fills FOLDER (created) with about BYTES of files

# Copies the files listed on stdin (sorted) into the corpus under flat unique names until
# the part's byte budget is spent.
corpus_take() { # folder, prefix, budget in bytes
  local corpus=$1 prefix=$2 left=$3
  while IFS= read -r f; do
    local s
    s=$(stat -c %s "$f")
    [ "$s" -le "$left" ] || continue
    local name=${f#/}
    name=$prefix${name//\//_}
    cp "$f" "$corpus/$name"
    left=$(( left - s ))
    [ "$left" -gt 4096 ] || break
  done
}

make_corpus() { # folder, budget in bytes
  local corpus=$1 budget=$2
  mkdir -p "$corpus"
  find /usr/include -type f -size -400k | LC_ALL=C sort |
    corpus_take "$corpus" h_ $(( budget * 15 / 100 )) || true
  find /usr/share/doc -type f -size -2M | LC_ALL=C sort |
    corpus_take "$corpus" d_ $(( budget * 15 / 100 )) || true
  find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size -8M | LC_ALL=C sort |
    corpus_take "$corpus" l_ $(( budget * 55 / 100 )) || true
  python3 - "$corpus" $(( budget * 15 / 100 )) <<'PY'
import random, sys
out, budget = sys.argv[1], int(sys.argv[2])
r = random.Random(1)
words = [''.join(r.choice('etaoinshrdlucmfwyp') for _ in range(r.randint(2, 9))) for _ in range(3000)]
for i in range(100):
    lines = []
    size = 0
    while size < budget // 100:
        line = ' '.join(r.choice(words) for _ in range(r.randint(4, 14))) + '\n'
        lines.append(line)
        size += len(line)
    open(f'{out}/g_text{i:03d}.txt', 'w').write(''.join(lines))
PY
}
