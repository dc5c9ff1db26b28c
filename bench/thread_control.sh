#!/usr/bin/env bash
# The control for thread_bench: how the machine runs two imports at once.
# Assimp's import alone (bench/assimp_import.cpp) of LARGEST.3DS, one copy
# against two copies started together, as interleaved hyperfine medians; two
# copies in the time of one is perfect scaling. Measures, asserts nothing.
#
# Usage: bench/thread_control.sh BUILD_DIR_WITH_QZM_MODELGEN [OUTDIR]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
out="${2:-$(mktemp -d)}"
mkdir -p "$out/models"
g++ -O2 -o "$out/assimp_import" "$repo/bench/assimp_import.cpp" $(pkg-config --libs assimp 2>/dev/null || echo -lassimp)
"$build/tools/modelgen/qzm-modelgen" bench "$out/models" >/dev/null
one="$out/assimp_import $out/models/LARGEST.3DS"
hyperfine --warmup 3 --min-runs 15 --style none --export-csv "$out/control.csv" \
  -n one "$one" -n two "$one & $one; wait" >/dev/null
awk -F, 'NR == 2 { one = $4 } NR == 3 { two = $4 }
  END { printf "assimp import of LARGEST.3DS: one copy %.1f ms, two at once %.1f ms (median); scaling %.2f of 2\n",
        one * 1000, two * 1000, 2 * one / two }' "$out/control.csv"
