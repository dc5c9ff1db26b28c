#!/usr/bin/env bash
# What qzmtool convert makes of every model in Debian's assimp-testmodels:
# converted, failed by reason, warned by kind, and the faces that lost their
# area on the 16-bit grid, at the default scale and with --scale auto.
# It measures and asserts nothing.
#
# Usage: bench/testmodels_survey.sh [QZMTOOL] [OUTDIR]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qzmtool="${1:-$repo/build/tools/qzmtool/qzmtool}"
out="${2:-$(mktemp -d)}"
mkdir -p "$out"
models=/usr/share/assimp/models
[ -d "$models" ] || { echo "assimp-testmodels is not installed" >&2; exit 1; }
mapfile -t extensions < <("$qzmtool" formats | cut -f1)
files=()
while IFS= read -r -d '' file; do
  name="${file##*/}"
  extension="${name##*.}"
  extension="${extension,,}"
  for known in "${extensions[@]}"; do
    if [ "$known" = "$extension" ]; then files+=("$file"); break; fi
  done
done < <(find "$models" -type f -print0 | sort -z)
for mode in default auto; do
  extra=()
  [ "$mode" = auto ] && extra=(--scale auto)
  : > "$out/$mode.jsonl"
  i=0
  for file in "${files[@]}"; do
    i=$((i + 1))
    "$qzmtool" convert -q --json --timeout 60 --memory-limit 4096 "${extra[@]}" "$file" -o "$out/$i.qzm" \
      >> "$out/$mode.jsonl" 2>/dev/null || true
  done
done
python3 - "$out" <<'PY'
import collections, json, sys
out = sys.argv[1]
for mode in ("default", "auto"):
    rows = [json.loads(line) for line in open(f"{out}/{mode}.jsonl") if line.strip()]
    ok = [r for r in rows if r["status"] != "error"]
    failed = collections.Counter(r["message"].split(":")[0][:60] for r in rows if r["status"] == "error")
    warned = collections.Counter()
    for r in ok:
        for w in r["warnings"]:
            kind = "grid" if "16-bit grid" in w else "tiles" if "texture tile" in w else "clipped" if "clipped" in w \
                else "normals" if "normals" in w else "dropped" if "dropped" in w else w[:40]
            warned[kind] += 1
    with_area = sum(r.get("grid", {}).get("faces_with_area", 0) for r in ok)
    lost = sum(r.get("grid", {}).get("faces_lost_area", 0) for r in ok)
    print(f"== {mode} scale: {len(rows)} files, {len(ok)} converted, {len(rows) - len(ok)} failed")
    for reason, n in failed.most_common():
        print(f"   failed {n:4}  {reason}")
    for kind, n in warned.most_common():
        print(f"   warned {n:4}  {kind}")
    print(f"   faces with area {with_area}, lost their area on the grid {lost}")
PY
