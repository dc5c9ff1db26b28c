#!/usr/bin/env bash
# Compares two builds of qzm on ASC inputs: the fuzz corpus, the ASC files of
# the tests, Debian's assimp-testmodels, and COUNT mutations of them (bytes
# flipped, carriage returns, Ctrl-Z and NUL put in, lines dropped, doubled,
# joined or made longer than a piece). Console text, exit status and output
# bytes must be the same for every input.
#   bash fuzz/asc_compare.sh OLD_QZM NEW_QZM [COUNT] [SEED]
set -euo pipefail
old="$(realpath "${1:?usage: asc_compare.sh OLD_QZM NEW_QZM [COUNT] [SEED]}")"
new="$(realpath "${2:?usage: asc_compare.sh OLD_QZM NEW_QZM [COUNT] [SEED]}")"
count="${3:-400}"
seed="${4:-1}"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/old" "$work/new"

mapfile -t seeds < <({
  find "$root/fuzz/corpus" "$root/tests" -iname '*.asc' -type f
  find /usr/share/assimp/models -iname '*.asc' -type f 2>/dev/null || true
} | sort)

python3 - "$work/in" "$count" "$seed" "${seeds[@]}" <<'PY'
import random, sys
out, count, seed, paths = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
rng = random.Random(seed)
texts = [open(p, 'rb').read() for p in paths]
def mutate(data):
    lines = data.split(b'\n')
    for _ in range(rng.randint(1, 4)):
        kind = rng.randrange(9)
        i = rng.randrange(len(lines))
        if kind == 0 and data:
            line = bytearray(lines[i]) or bytearray(b' ')
            line[rng.randrange(len(line))] = rng.choice(b'0123456789.-+eE :XYZUVABCxyz\t"')
            lines[i] = bytes(line)
        elif kind == 1:
            lines[i] = lines[i] + b'\r'
        elif kind == 2:
            at = rng.randrange(len(lines[i]) + 1)
            lines[i] = lines[i][:at] + rng.choice([b'\x1a', b'\x00', b'\r', b'\r\x1a']) + lines[i][at:]
        elif kind == 3 and len(lines) > 1:
            del lines[i]
        elif kind == 4:
            lines.insert(i, lines[i])
        elif kind == 5 and i + 1 < len(lines):
            lines[i:i + 2] = [lines[i] + b' ' + lines[i + 1]]
        elif kind == 6:
            lines[i] = b' ' * rng.choice([40, 70, 79, 100, 120, 126, 127, 200]) + lines[i]
        elif kind == 7:
            j = rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
        else:
            lines[i] = lines[i] + rng.choice([b' Vertex 1: X:1 Y:2 Z:3', b' Face 0: A:0 B:1 C:2',
                                              b' Named object: "Q"', b' Tri-mesh, Vertices: 3 Faces: 1',
                                              b' U:1e-400 V:1e400', b' X:1e-320'])
    return b'\n'.join(lines)
names = []
for n, t in enumerate(texts):
    names.append((f'S{n:04d}.ASC', t))
for n in range(count):
    names.append((f'M{n:04d}.ASC', mutate(rng.choice(texts))))
for name, data in names:
    open(f'{out}/{name}', 'wb').write(data)
PY

run() {  # qzm dir name
  cp "$work/in/$3" "$2/$3"
  local status=0
  (cd "$2" && "$1" "$3" OUT.QZM >"${3%.ASC}.txt" 2>&1) || status=$?
  echo "$status" >>"$2/${3%.ASC}.txt"
  if [[ -f "$2/OUT.QZM" ]]; then mv "$2/OUT.QZM" "$2/${3%.ASC}.QZM"; fi
  rm -f "$2/$3"
}

for file in "$work"/in/*.ASC; do
  name="$(basename "$file")"
  run "$old" "$work/old" "$name"
  run "$new" "$work/new" "$name"
done
inputs=$(find "$work/in" -name '*.ASC' | wc -l)
converted=$(find "$work/new" -name '*.QZM' | wc -l)
if diff -r "$work/old" "$work/new" >"$work/diff.txt"; then
  echo "asc_compare: $inputs inputs ($converted converted): identical text, status and bytes"
else
  head -40 "$work/diff.txt"
  echo "asc_compare: DIFFERENCES"
  exit 1
fi
