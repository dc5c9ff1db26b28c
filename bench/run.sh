#!/usr/bin/env bash
# Whole-process benchmark of the release qzm on the largest legal model and a
# medium one, as .3DS and .ASC, next to three references:
#   - assimp's importer (`assimp info -r`) on the same .3DS files;
#   - asc_floor, which reads the same .ASC file and calls strtod on every
#     number in it, the least any ASC reader has to do;
#   - fast_floor, which converts LARGEST.3DS to the same bytes as qzm with
#     flat arrays and one write, the least any converter has to do.
# For each run: median wall time (hyperfine), peak resident memory
# (/usr/bin/time -v) and instructions (callgrind, total Ir).
#
# Usage: bench/run.sh [OUTDIR]     (default: build-bench/results)
# OUTDIR receives the models, the raw measurements, the callgrind profiles
# with their annotations, and summary.txt.
set -euo pipefail
shopt -s inherit_errexit

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$repo/build-bench"
out="${1:-$build/results}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
models="$out/models"
raw="$out/raw"
mkdir -p "$models" "$raw"

# ---------------------------------------------------------------- tools

have() {
  if [[ "$1" == /* ]]; then [[ -x "$1" ]]; else command -v "$1" >/dev/null 2>&1; fi
}

# Installs the Debian packages of the tools that are missing; the package
# lists are refreshed only when a first attempt fails.
install_missing() {
  local packages=() pair
  for pair in "$@"; do
    have "${pair%%=*}" || packages+=("${pair#*=}")
  done
  [[ ${#packages[@]} -eq 0 ]] && return 0
  local sudo=()
  [[ $EUID -ne 0 ]] && sudo=(sudo)
  echo "Installing: ${packages[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get install -y -qq "${packages[@]}" >/dev/null; then
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq "${packages[@]}" >/dev/null
  fi
}

install_missing hyperfine=hyperfine valgrind=valgrind callgrind_annotate=valgrind \
  assimp=assimp-utils /usr/bin/time=time

# ---------------------------------------------------------------- build

# Release flags plus -g: GCC emits the same code with or without -g, so the
# timed binary is also the one callgrind_annotate can name functions in.
echo "Building release qzm in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG -g" -DQZM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target qzm qzm-modelgen >/dev/null
g++ -std=c++20 -O2 -g -o "$build/asc_floor" "$repo/bench/asc_floor.cpp"
# the same floor parsing with fast_float (Debian's libfast-float-dev)
g++ -std=c++20 -O2 -g -DASC_FLOOR_FAST_FLOAT -o "$build/asc_floor_ff" "$repo/bench/asc_floor.cpp"
# the converter's floating-point flags, so the floor rounds as qzm does
g++ -std=c++20 -O2 -g -ffp-contract=off -fno-tree-slp-vectorize -o "$build/fast_floor" "$repo/bench/fast_floor.cpp"

qzm="$build/qzm"
floor="$build/asc_floor"
floor_ff="$build/asc_floor_ff"
fast_floor="$build/fast_floor"
"$build/tools/modelgen/qzm-modelgen" bench "$models"

# ---------------------------------------------------------------- measuring

# Every command runs inside the models folder: qzm takes names as DOS names
# (upper case, at most 63 characters), so it gets bare file names.
in_models() { (cd "$models" && "$@"); }

# Runs a command with its error output kept in a log that is shown only when
# the command fails.
logged() {  # log command...
  local log="$1"
  shift
  if ! "$@" 2>"$log"; then
    echo "failed: $*" >&2
    cat "$log" >&2
    return 1
  fi
}

wall_ms() {  # label command...: hyperfine median in milliseconds
  local label="$1"
  shift
  logged "$raw/$label.hyperfine.txt" in_models hyperfine --shell=none --warmup 3 \
    --min-runs 10 --style none --export-csv "$raw/$label.hyperfine.csv" \
    -- "$(printf '%q ' "$@")" >/dev/null
  # columns: command,mean,stddev,median,user,system,min,max (seconds)
  awk -F, 'NR == 2 { printf "%.2f", $4 * 1000 }' "$raw/$label.hyperfine.csv"
}

peak_kib() {  # label command...: maximum resident set size in KiB
  local label="$1"
  shift
  logged "$raw/$label.time.err" in_models /usr/bin/time -v -o "$raw/$label.time.txt" "$@" \
    >/dev/null
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$raw/$label.time.txt"
}

instructions() {  # label command...: callgrind's total Ir for the whole process
  local label="$1"
  shift
  logged "$raw/$label.valgrind.txt" in_models valgrind --tool=callgrind \
    --callgrind-out-file="$raw/$label.callgrind" "$@" >/dev/null
  callgrind_annotate "$raw/$label.callgrind" >"$raw/$label.annotate.txt"
  awk '/^(summary|totals):/ { total = $2 } END { print total }' "$raw/$label.callgrind"
}

declare -A WALL PEAK IR
labels=()

measure() {  # label command...
  local label="$1"
  echo "Measuring $label"
  WALL[$label]="$(wall_ms "$@")"
  PEAK[$label]="$(peak_kib "$@")"
  IR[$label]="$(instructions "$@")"
  labels+=("$label")
}

# qzm exits 1 when it fails; also check that each conversion really wrote
# its model before timing it.
check_qzm() {  # model
  local log="$raw/qzm.$1.check.txt"
  rm -f "$models/${1%.*}.QZM"
  if ! in_models "$qzm" "$1" >"$log" || ! grep -q '^Saving' "$log" ||
    [[ ! -s "$models/${1%.*}.QZM" ]]; then
    echo "qzm did not convert $1:" >&2
    cat "$log" >&2
    exit 1
  fi
}

# Vertices plus faces of a model, from the progress lines of qzm.
model_size() {
  awk -F'[][]' '/Normals \[/ { total += $4 } END { print total }' "$raw/qzm.$1.check.txt"
}

for model in LARGEST.3DS LARGEST.ASC MEDIUM.3DS MEDIUM.ASC; do
  check_qzm "$model"
  measure "qzm.$model" "$qzm" "$model"
done
# assimp 5.2 wants the file before the option: this is `assimp info -r MODEL`.
for model in LARGEST.3DS MEDIUM.3DS; do
  measure "assimp.$model" assimp info "$model" -r
done
for model in LARGEST.ASC MEDIUM.ASC; do
  measure "floor.$model" "$floor" "$model"
done
measure "floorff.LARGEST.ASC" "$floor_ff" LARGEST.ASC

# The fast floor is a fair yardstick only while it writes qzm's bytes.
for name in LARGEST MEDIUM; do
  log="$raw/floor3ds.$name.check.txt"
  if ! in_models "$qzm" "$name.3DS" "QZM3DS.QZM" >"$log" ||
    ! in_models "$fast_floor" "$name.3DS" "FLOOR3DS.QZM" >>"$log" 2>&1; then
    echo "qzm or fast_floor did not convert $name.3DS:" >&2
    cat "$log" >&2
    exit 1
  fi
  if ! cmp -s "$models/QZM3DS.QZM" "$models/FLOOR3DS.QZM"; then
    echo "fast_floor and qzm wrote different bytes for $name.3DS" >&2
    exit 1
  fi
done
measure "floor3ds.LARGEST" "$fast_floor" LARGEST.3DS FLOOR3DS.QZM

# ---------------------------------------------------------------- report

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
verdict() { awk -v v="$1" -v op="$2" -v t="$3" \
  'BEGIN { ok = (op == "<=") ? v <= t : v < t; print ok ? "met" : "MISSED" }'; }

line() {  # name value [note]
  if [[ $# -ge 3 ]]; then
    printf '%-58s %8s  %s\n' "$1" "$2" "$3"
  else
    printf '%-58s %8s\n' "$1" "$2"
  fi
}

report() {
  printf '%-20s %12s %12s %16s\n' "run" "wall ms" "peak KiB" "instructions"
  local label
  for label in "${labels[@]}"; do
    printf '%-20s %12s %12s %16s\n' "$label" "${WALL[$label]}" "${PEAK[$label]}" "${IR[$label]}"
  done
  echo

  local r
  r="$(ratio "${IR[qzm.LARGEST.3DS]}" "${IR[assimp.LARGEST.3DS]}")"
  line "LARGEST.3DS instructions qzm/assimp" "$r" "target <= 0.3: $(verdict "$r" '<=' 0.3)"
  r="$(ratio "${WALL[qzm.LARGEST.3DS]}" "${WALL[assimp.LARGEST.3DS]}")"
  line "LARGEST.3DS wall time qzm/assimp" "$r" "target < 1: $(verdict "$r" '<' 1)"
  line "MEDIUM.3DS instructions qzm/assimp" \
    "$(ratio "${IR[qzm.MEDIUM.3DS]}" "${IR[assimp.MEDIUM.3DS]}")"
  line "MEDIUM.3DS wall time qzm/assimp" \
    "$(ratio "${WALL[qzm.MEDIUM.3DS]}" "${WALL[assimp.MEDIUM.3DS]}")"
  r="$(ratio "${IR[qzm.LARGEST.ASC]}" "${IR[floor.LARGEST.ASC]}")"
  line "LARGEST.ASC instructions qzm/floor" "$r" "target <= 1.0: $(verdict "$r" '<=' 1.0)"
  r="$(ratio "${IR[qzm.LARGEST.ASC]}" "${IR[floorff.LARGEST.ASC]}")"
  line "LARGEST.ASC instructions qzm/fast_float floor" "$r" "target <= 1.2: $(verdict "$r" '<=' 1.2)"
  line "MEDIUM.ASC instructions qzm/floor" \
    "$(ratio "${IR[qzm.MEDIUM.ASC]}" "${IR[floor.MEDIUM.ASC]}")"
  r="$(ratio "${IR[qzm.LARGEST.3DS]}" "${IR[floor3ds.LARGEST]}")"
  line "LARGEST.3DS: qzm instructions / fast floor (target <= 1.2)" "$r" "$(verdict "$r" '<=' 1.2)"

  # Growth from MEDIUM to LARGEST. A quadratic step would show as growth well
  # above that of the input; the floor, linear by construction, is a yardstick.
  local bytes format
  line "Vertices + faces LARGEST/MEDIUM" \
    "$(ratio "$(model_size LARGEST.3DS)" "$(model_size MEDIUM.3DS)")"
  line "Floor instructions LARGEST/MEDIUM" \
    "$(ratio "${IR[floor.LARGEST.ASC]}" "${IR[floor.MEDIUM.ASC]}")"
  for format in 3DS ASC; do
    bytes="$(ratio "$(stat -c %s "$models/LARGEST.$format")" \
      "$(stat -c %s "$models/MEDIUM.$format")")"
    line ".$format input bytes LARGEST/MEDIUM" "$bytes"
    r="$(ratio "${IR[qzm.LARGEST.$format]}" "${IR[qzm.MEDIUM.$format]}")"
    line "qzm .$format instructions LARGEST/MEDIUM" "$r" \
      "target <= input growth: $(verdict "$r" '<=' "$bytes")"
  done

  local limit=$((16 * 1024)) peak
  for format in 3DS ASC; do
    peak="${PEAK[qzm.LARGEST.$format]}"
    line "qzm LARGEST.$format peak memory MiB" "$(ratio "$peak" 1024)" \
      "target < 16: $(verdict "$peak" '<' "$limit")"
  done
  echo

  for label in qzm.LARGEST.3DS qzm.LARGEST.ASC; do
    echo "Top functions of $label (self instructions, callgrind_annotate):"
    awk '/file:function/ { listing = 1; next }
         listing && /%\)/ && shown < 12 { sub(/ \[[^]]*\]$/, ""); print "  " $0; shown++ }' \
      "$raw/$label.annotate.txt"
    echo
  done
  echo "Profiles: $raw/*.callgrind (open with callgrind_annotate or kcachegrind)"
}

echo
report | tee "$out/summary.txt"
