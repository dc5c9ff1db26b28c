#!/usr/bin/env bash
# Benchmark of qzmtool convert against the model import library's own
# command line, on the largest legal model as .glb and .obj:
#   - qzmtool convert against `assimp export` of the same file to binary STL
#     (the library's quickest way out, and it computes no normals);
#   - the largest .glb and 500 small .obj models against the import library
#     alone reading the same files in one process (bench/assimp_import.cpp);
#   - 500 small .obj models with -j 2 against -j 1;
#   - --smoothing-groups against none on the largest .3DS model;
#   - peak memory of the largest model's conversion (all processes).
# Median wall times by hyperfine. It measures and asserts nothing.
#
# Usage: bench/convert_bench.sh [OUTDIR]     (default: build-bench/convert)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-bench"
out="${1:-$build/convert}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

bash "$repo/tools/install-packages.sh"
for tool in hyperfine:hyperfine assimp:assimp-utils /usr/bin/time:time; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || {
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${tool#*:}" >/dev/null
  }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQZM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target qzmtool qzm-modelgen >/dev/null
qzmtool="$build/tools/qzmtool/qzmtool"
# the import alone, in one process, for the same files
g++ -O2 -o "$build/assimp_import" "$repo/bench/assimp_import.cpp" $(pkg-config --libs assimp 2>/dev/null || echo -lassimp)
import="$build/assimp_import"
"$build/tools/modelgen/qzm-modelgen" formats "$out"
"$build/tools/modelgen/qzm-modelgen" bench "$out"
cd "$out"

median_ms() {  # command...: hyperfine's median in milliseconds
  hyperfine --shell=none --warmup 2 --min-runs 10 --style none --export-csv "$out/h.csv" -- "$(printf '%q ' "$@")" \
    >/dev/null 2>&1
  awk -F, 'NR == 2 { printf "%.1f", $4 * 1000 }' "$out/h.csv"
}
peak_kib() {  # command...: maximum resident set size of it and its children
  /usr/bin/time -v -o "$out/t.txt" "$@" >/dev/null 2>&1
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$out/t.txt"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "model            qzmtool ms  assimp->stl ms  ratio (target <= 1.15)  peak KiB"
for model in LARGEST.glb LARGEST.obj; do
  ours=$(median_ms "$qzmtool" convert -q -j 1 "$model" -o out.qzm)
  theirs=$(median_ms assimp export "$model" out.stl -f stlb)
  peak=$(peak_kib "$qzmtool" convert -q -j 1 "$model" -o out.qzm)
  printf '%-16s %10s  %14s  %22s  %8s\n' "$model" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "$peak"
done

largest_import=$(median_ms "$import" LARGEST.glb)
largest=$(median_ms "$qzmtool" convert -q -j 1 LARGEST.glb -o out.qzm)
echo "LARGEST.glb: qzmtool $largest ms, the import alone $largest_import ms," \
  "ratio $(ratio "$largest" "$largest_import") (target <= 2)"
small_import=$(median_ms "$import" small/*.obj)
one=$(median_ms "$qzmtool" convert -q -j 1 -d small-out small/*.obj)
two=$(median_ms "$qzmtool" convert -q -j 2 -d small-out small/*.obj)
echo "500 small .obj: the import alone in one process $small_import ms, -j 1 $one ms," \
  "ratio $(ratio "$one" "$small_import") (target <= 1.3)"
echo "500 small .obj: -j 1 $one ms, -j 2 $two ms, speed-up $(ratio "$one" "$two") (target >= 1.7 on two cores)"

plain=$(median_ms "$qzmtool" convert -q -j 1 LARGEST.3DS -o out.qzm)
groups=$(median_ms "$qzmtool" convert -q -j 1 --smoothing-groups LARGEST.3DS -o out.qzm)
echo "LARGEST.3DS: plain $plain ms, --smoothing-groups $groups ms, ratio $(ratio "$groups" "$plain") (target <= 1.20)"
