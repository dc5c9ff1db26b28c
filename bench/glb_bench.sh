#!/usr/bin/env bash
# The .glb path against its floor, and qzmtool's 3D Studio path against qzm,
# side by side in one run:
#   - qzmtool convert LARGEST.glb against the import library alone reading the
#     same file as qzmtool's reader asks it to (bench/assimp_import.cpp);
#   - qzmtool convert LARGEST.3DS against qzm LARGEST.3DS;
#   - with CONTROL (another build's qzmtool, say main's), the same two
#     conversions by it, measured in the same rounds.
# Instructions: callgrind's total Ir of the process that converts, from the
# program's start (qzmtool converts in a worker it forks, whose count includes
# what the parent did before the fork), which repeats to within half a percent.
# Wall and CPU time (user + system): the median of ROUNDS rounds, each timing
# every command in turn (hyperfine, 5 runs after a warm-up), so a busy machine
# slows all alike; CPU time is the steadier of the two on a shared machine.
# It measures and asserts nothing.
#
# Usage: bench/glb_bench.sh [OUTDIR] [CONTROL_QZMTOOL]   (default: build-bench/glb)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-bench"
out="${1:-$build/glb}"
control="${2:-}"
rounds="${ROUNDS:-3}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
[[ -z "$control" ]] || control="$(realpath "$control")"

for tool in hyperfine:hyperfine valgrind:valgrind callgrind_annotate:valgrind; do
  command -v "${tool%%:*}" >/dev/null 2>&1 || {
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${tool#*:}" >/dev/null
  }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG -g" \
  -DQZM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target qzm qzmtool qzm-modelgen >/dev/null
g++ -O2 -o "$build/assimp_import" "$repo/bench/assimp_import.cpp" $(pkg-config --libs assimp 2>/dev/null || echo -lassimp)
"$build/tools/modelgen/qzm-modelgen" formats "$out" >/dev/null
"$build/tools/modelgen/qzm-modelgen" bench "$out" >/dev/null
cd "$out"

declare -A COMMAND
labels=()
add() {  # label command...
  labels+=("$1")
  COMMAND[$1]="$(printf '%q ' "${@:2}")"
}
add import.glb "$build/assimp_import" LARGEST.glb
add qzmtool.glb "$build/tools/qzmtool/qzmtool" convert -q -j 1 LARGEST.glb -o out.qzm
add qzm.3ds "$build/qzm" LARGEST.3DS OUT3DS.QZM
add qzmtool.3ds "$build/tools/qzmtool/qzmtool" convert -q -j 1 LARGEST.3DS -o out3ds.qzm
if [[ -n "$control" ]]; then
  add control.glb "$control" convert -q -j 1 LARGEST.glb -o control.qzm
  add control.3ds "$control" convert -q -j 1 LARGEST.3DS -o control3ds.qzm
fi

declare -A IR WALL CPU
mkdir -p raw
for label in "${labels[@]}"; do
  rm -f raw/"$label".*.callgrind
  eval "valgrind --tool=callgrind --callgrind-out-file=raw/$label.%p.callgrind ${COMMAND[$label]}" \
    >/dev/null 2>"raw/$label.valgrind.txt"
  IR[$label]=$(cat raw/"$label".*.callgrind | awk '/^summary:/ && $2 > most { most = $2 } END { print most }')
done
for ((round = 1; round <= rounds; ++round)); do
  for label in "${labels[@]}"; do
    hyperfine --shell=none --warmup 1 --runs 5 --style none --export-csv "raw/$label.$round.csv" \
      -- "${COMMAND[$label]}" >/dev/null 2>&1
  done
done
median_of_rounds() {  # label awk-expression over the CSV columns (seconds)
  for ((round = 1; round <= rounds; ++round)); do
    awk -F, "NR == 2 { printf \"%.2f\\n\", ($2) * 1000 }" "raw/$1.$round.csv"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
# columns: command,mean,stddev,median,user,system,min,max
for label in "${labels[@]}"; do
  WALL[$label]=$(median_of_rounds "$label" '$4')
  CPU[$label]=$(median_of_rounds "$label" '$5 + $6')
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
{
  printf '%-12s %14s %10s %10s\n' run instructions "wall ms" "cpu ms"
  for label in "${labels[@]}"; do
    printf '%-12s %14s %10s %10s\n' "$label" "${IR[$label]}" "${WALL[$label]}" "${CPU[$label]}"
  done
  echo
  echo "LARGEST.glb qzmtool/import: instructions $(ratio "${IR[qzmtool.glb]}" "${IR[import.glb]}")," \
    "wall $(ratio "${WALL[qzmtool.glb]}" "${WALL[import.glb]}"), cpu $(ratio "${CPU[qzmtool.glb]}" "${CPU[import.glb]}") (target <= 1.5)"
  echo "LARGEST.3DS qzmtool/qzm: instructions $(ratio "${IR[qzmtool.3ds]}" "${IR[qzm.3ds]}")," \
    "wall $(ratio "${WALL[qzmtool.3ds]}" "${WALL[qzm.3ds]}"), cpu $(ratio "${CPU[qzmtool.3ds]}" "${CPU[qzm.3ds]}") (target <= 1.3)"
  if [[ -n "$control" ]]; then
    echo "control LARGEST.glb qzmtool/import: instructions $(ratio "${IR[control.glb]}" "${IR[import.glb]}")," \
      "wall $(ratio "${WALL[control.glb]}" "${WALL[import.glb]}"), cpu $(ratio "${CPU[control.glb]}" "${CPU[import.glb]}")"
    echo "control LARGEST.3DS qzmtool/qzm: instructions $(ratio "${IR[control.3ds]}" "${IR[qzm.3ds]}")," \
      "wall $(ratio "${WALL[control.3ds]}" "${WALL[qzm.3ds]}"), cpu $(ratio "${CPU[control.3ds]}" "${CPU[qzm.3ds]}")"
  fi
} | tee summary.txt
