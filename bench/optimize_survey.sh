#!/usr/bin/env bash
# The average cache miss ratio (ACMR) after qzmtool convert --optimize of
# every assimp-testmodels model, by a control qzmtool and a candidate: the
# models whose ratio or bytes differ, and how many are better, equal or worse.
# It measures and asserts nothing.
#
# Usage: bench/optimize_survey.sh CONTROL_QZMTOOL CANDIDATE_QZMTOOL [OUTDIR]
set -euo pipefail
control="$1"
candidate="$2"
out="${3:-$(mktemp -d)}"
models=/usr/share/assimp/models
[ -d "$models" ] || { echo "assimp-testmodels is not installed" >&2; exit 1; }
mapfile -t extensions < <("$candidate" formats | cut -f1)
files=()
while IFS= read -r -d '' file; do
  name="${file##*/}"
  extension="${name##*.}"
  extension="${extension,,}"
  for known in "${extensions[@]}"; do
    if [ "$known" = "$extension" ]; then files+=("$file"); break; fi
  done
done < <(find "$models" -type f -print0 | sort -z)
for side in control candidate; do
  tool="$control"
  [ "$side" = candidate ] && tool="$candidate"
  mkdir -p "$out/$side"
  : > "$out/$side.jsonl"
  i=0
  for file in "${files[@]}"; do
    i=$((i + 1))
    "$tool" convert -q --json --optimize --timeout 60 --memory-limit 4096 "$file" -o "$out/$side/$i.qzm" \
      >> "$out/$side.jsonl" 2>/dev/null || true
  done
done
python3 - "$out" <<'PY'
import json, os, sys
out = sys.argv[1]
def rows(side):
    result = {}
    for line in open(f"{out}/{side}.jsonl"):
        if line.strip():
            row = json.loads(line)
            result[row["input"]] = row
    return result
control, candidate = rows("control"), rows("candidate")
better = equal = worse = 0
changed = []
for name, a in sorted(control.items()):
    b = candidate.get(name)
    if b is None or not a.get("output") or not b.get("output") or "cache_miss_ratio" not in a or "cache_miss_ratio" not in b:
        continue
    ra, rb = a["cache_miss_ratio"]["after"], b["cache_miss_ratio"]["after"]
    same_bytes = open(a["output"], "rb").read() == open(b["output"], "rb").read()
    if rb < ra: better += 1
    elif rb > ra: worse += 1
    else: equal += 1
    if not same_bytes or ra != rb:
        changed.append((os.path.relpath(name, "/usr/share/assimp/models"), a["faces"], ra, rb, same_bytes))
print(f"models optimized: {better + equal + worse}; ACMR after better {better}, equal {equal}, worse {worse}")
print("| model | faces | ACMR control | ACMR candidate | bytes |")
print("|---|---|---|---|---|")
for name, faces, ra, rb, same in changed:
    print(f"| {name} | {faces} | {ra:.4f} | {rb:.4f} | {'same' if same else 'differ'} |")
PY
