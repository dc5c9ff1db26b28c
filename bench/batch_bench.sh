#!/usr/bin/env bash
# Benchmark of qzmtool convert's batches of many small files against the
# model import library reading the same files in one process
# (bench/assimp_import.cpp), the floor a batch is measured against:
#   - 500 small .glb (copies of a testmodels box) and 500 small .obj
#     (qzm-modelgen's), with -j 1 and -j 2, into new outputs and over
#     existing ones;
#   - -j 2 against -j 1, beside the control: two imports alone at once
#     against one (what two cores give a process that shares nothing);
#   - the whole process's instructions (callgrind, workers included) of
#     -j 1 over existing outputs.
# Wall, user and system seconds are medians of interleaved runs (every
# command once per round, so a busy machine slows them alike). With
# BEFORE=path/to/qzmtool the same runs of that build are measured too, as
# the control of a change. It measures and asserts nothing.
#
# Usage: [BEFORE=qzmtool] [ROUNDS=7] [INSTRUCTIONS=0] bench/batch_bench.sh [OUTDIR]
#        (OUTDIR default: build-bench/batch; INSTRUCTIONS=0 skips callgrind)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-bench"
out="${1:-$build/batch}"
rounds="${ROUNDS:-7}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

bash "$repo/tools/install-packages.sh"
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

cd "$out"
rm -rf glb obj
mkdir glb
box=/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb
for i in $(seq -w 0 499); do cp "$box" "glb/$i.glb"; done
mkdir -p models && "$build/tools/modelgen/qzm-modelgen" formats models >/dev/null
mv models/small obj
rm -rf models

# A run: its command line as one word for the tables; "fresh" empties the
# output folder before each run (outside the time), "replace" fills it once.
declare -a names commands
add() {  # name command...
  names+=("$1")
  shift
  commands+=("$(printf '%q ' "$@")")
}
for kind in glb obj; do
  add "import.$kind" "$import" $kind/*
  add "import2.$kind" bash -c "'$import' $kind/* & '$import' $kind/* & wait"
  for build_name in after ${BEFORE:+before}; do
    tool=$qzmtool
    [ "$build_name" = before ] && tool=$BEFORE
    for jobs in 1 2; do
      for outputs in fresh replace; do
        add "$build_name.$kind.j$jobs.$outputs" "$tool" convert -q -j $jobs -d "out.$build_name.$kind.j$jobs.$outputs" \
          $kind/*
      done
    done
  done
done

# rounds of every run, each timed by /usr/bin/time: wall, user, system
: >times.txt
for round in $(seq "$rounds"); do
  for i in "${!names[@]}"; do
    name=${names[$i]}
    [[ $name == *.fresh ]] && rm -rf "out.$name"
    dir="out.${name}"
    [[ $name == *.replace && ! -d $dir ]] && eval "${commands[$i]}" >/dev/null 2>&1 || true
    /usr/bin/time -f "$name %e %U %S" -a -o times.txt bash -c "${commands[$i]} >/dev/null 2>&1" || true
  done
done

median() {  # name column: the median of that column of the name's runs
  awk -v n="$1" -v c="$2" '$1 == n { print $c }' times.txt | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

{
  echo "medians of $rounds interleaved rounds, seconds"
  printf '%-28s %7s %7s %7s\n' run wall user system
  for name in "${names[@]}"; do
    printf '%-28s %7s %7s %7s\n' "$name" "$(median "$name" 2)" "$(median "$name" 3)" "$(median "$name" 4)"
  done
  echo
  for kind in glb obj; do
    floor=$(median "import.$kind" 2)
    for build_name in after ${BEFORE:+before}; do
      for jobs in 1 2; do
        for outputs in fresh replace; do
          echo "$kind $build_name -j $jobs $outputs: $(ratio "$(median "$build_name.$kind.j$jobs.$outputs" 2)" "$floor")x the import alone (target <= 2 for glb)"
        done
      done
      echo "$kind $build_name: -j 2 speed-up $(ratio "$(median "$build_name.$kind.j1.replace" 2)" "$(median "$build_name.$kind.j2.replace" 2)"), control (two imports at once against one, as work per second) $(ratio "$(awk -v a="$floor" 'BEGIN { print 2 * a }')" "$(median "import2.$kind" 2)")"
    done
  done
} | tee summary.txt

# instructions of the whole process, workers included (valgrind follows forks)
[ "${INSTRUCTIONS:-1}" = 0 ] && exit 0
echo
for build_name in after ${BEFORE:+before}; do
  tool=$qzmtool
  [ "$build_name" = before ] && tool=$BEFORE
  for kind in glb obj; do
    rm -rf cg && mkdir cg
    valgrind --tool=callgrind --callgrind-out-file="cg/%p" "$tool" convert -q -j 1 -d "out.$build_name.$kind.j1.replace" \
      $kind/* >/dev/null 2>&1 || true
    total=$(cat cg/* | awk '/^summary:/ { s += $2 } END { print s }')
    echo "instructions $build_name $kind -j 1 replace: $total" | tee -a summary.txt
  done
done
for kind in glb obj; do
  rm -rf cg && mkdir cg
  valgrind --tool=callgrind --callgrind-out-file="cg/%p" "$import" $kind/* >/dev/null 2>&1 || true
  echo "instructions import $kind: $(cat cg/* | awk '/^summary:/ { s += $2 } END { print s }')" | tee -a summary.txt
done
