#!/usr/bin/env bash
# OBJ through tinyobjloader against the import library's own OBJ import:
#   - LARGEST.obj: `qzmtool convert -j 1` (the whole conversion) against the
#     import alone (bench/assimp_import.cpp: read, validate, triangulate);
#   - 500 small .obj: `qzmtool convert -j 1` of all of them against the
#     import alone reading the same files in one process;
#   - the same with BEFORE, a qzmtool that reads OBJ through the import
#     library (main's), as the control, when it is given.
# Wall times are medians of runs interleaved command by command (so a busy
# machine slows each alike); instructions are callgrind's, whole process and
# every child; peak memory is /usr/bin/time's. It measures and asserts nothing.
#
# Usage: [BEFORE=path/to/qzmtool] bench/obj_bench.sh [OUTDIR] [RUNS]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-bench"
out="${1:-$build/obj}"
runs="${2:-11}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

for tool in valgrind:valgrind /usr/bin/time:time; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || {
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${tool#*:}" >/dev/null
  }
done
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQZM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target qzmtool qzm-modelgen >/dev/null
qzmtool="$build/tools/qzmtool/qzmtool"
g++ -O2 -o "$build/assimp_import" "$repo/bench/assimp_import.cpp" $(pkg-config --libs assimp 2>/dev/null || echo -lassimp)
import="$build/assimp_import"
"$build/tools/modelgen/qzm-modelgen" formats "$out" >/dev/null
cd "$out"

# name=command... pairs, run in turn RUNS times; prints each one's median ms
interleaved() {
  local -a names=() commands=()
  while [ $# -gt 0 ]; do names+=("${1%%=*}"); commands+=("${1#*=}"); shift; done
  local i k start end
  for ((k = 0; k < ${#names[@]}; ++k)); do : > "$out/t.${names[k]}"; done
  for ((i = 0; i < runs; ++i)); do
    for ((k = 0; k < ${#names[@]}; ++k)); do
      start=$(date +%s%N)
      eval "${commands[k]}" >/dev/null 2>&1 || true
      end=$(date +%s%N)
      echo $(((end - start) / 1000)) >> "$out/t.${names[k]}"
    done
  done
  for ((k = 0; k < ${#names[@]}; ++k)); do
    printf '%s %s\n' "${names[k]}" "$(sort -n "$out/t.${names[k]}" | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }')"
  done
}
instructions() {  # command...: callgrind's Ir of the process and its children
  rm -rf "$out/cg" && mkdir -p "$out/cg"
  valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out/cg/%p" "$@" >/dev/null 2>&1 || true
  cat "$out"/cg/* | awk '/^summary:/ { s += $2 } END { print s }'
}
peak_kib() {
  /usr/bin/time -v -o "$out/t.txt" "$@" >/dev/null 2>&1 || true
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$out/t.txt"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

large=("ours=$qzmtool convert -q -j 1 LARGEST.obj -o ours.qzm" "import=$import LARGEST.obj")
small=("ours=$qzmtool convert -q -j 1 -d small-ours small/*.obj" "import=$import small/*.obj")
if [ -n "${BEFORE:-}" ]; then
  large+=("before=$BEFORE convert -q -j 1 LARGEST.obj -o before.qzm")
  small+=("before=$BEFORE convert -q -j 1 -d small-before small/*.obj")
fi
echo "LARGEST.obj, wall ms (median of $runs, interleaved):"
interleaved "${large[@]}" | tee "$out/large.txt"
echo "500 small .obj, wall ms (median of $runs, interleaved):"
interleaved "${small[@]}" | tee "$out/small.txt"
get() { awk -v n="$2" '$1 == n { print $2 }' "$out/$1.txt"; }
echo "LARGEST.obj: ours/import $(ratio "$(get large ours)" "$(get large import)") (target <= 0.7)"
echo "500 small .obj: ours/import $(ratio "$(get small ours)" "$(get small import)") (target <= 0.4)"

ours_ir=$(instructions "$qzmtool" convert -q -j 1 LARGEST.obj -o ours.qzm)
import_ir=$(instructions "$import" LARGEST.obj)
echo "LARGEST.obj instructions: ours $ours_ir, import $import_ir, ratio $(ratio "$ours_ir" "$import_ir")"
if [ -n "${BEFORE:-}" ]; then
  before_ir=$(instructions "$BEFORE" convert -q -j 1 LARGEST.obj -o before.qzm)
  echo "LARGEST.obj instructions: before $before_ir, ratio ours/before $(ratio "$ours_ir" "$before_ir")"
fi
echo "LARGEST.obj peak KiB: ours $(peak_kib "$qzmtool" convert -q -j 1 LARGEST.obj -o ours.qzm)," \
  "import $(peak_kib "$import" LARGEST.obj)"
