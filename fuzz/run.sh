#!/usr/bin/env bash
# Short fuzz pass: builds the harnesses, then runs each for SECONDS seconds on
# a copy of its committed corpus (new inputs never land in fuzz/corpus).
# Exits non-zero on any finding; the input that caused it is kept in the
# artifact directory printed at the end.
#   bash fuzz/run.sh SECONDS
# FUZZ_BUILD_DIR chooses where the harnesses are built (default build-fuzz).
set -euo pipefail
seconds="${1:?usage: fuzz/run.sh SECONDS}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"

bash "$root/fuzz/build.sh" "$build"

# the harnesses rewrite their input and output files for every run: keep that
# in memory where a tmpfs is at hand, not on a disk that flushes on each rename
tmp_base="${TMPDIR:-}"
if [ -z "$tmp_base" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then tmp_base=/dev/shm; fi
work="$(mktemp -d ${tmp_base:+-p "$tmp_base"})"
trap 'rm -rf "$work/corpus"' EXIT
cat "$root/fuzz/3ds.dict" "$root/fuzz/asc.dict" > "$work/convert.dict"
status=0

# Assimp is the distribution's build: its own leaks are suppressed, and its
# harness runs in a child process (-fork=1, still one at a time) that goes on
# past a crash, timeout or memory blow-up; an allocation past 1 GiB stops it
# with a stack (a process merely over 2 GiB shows none). Each such input is
# replayed after: one whose report shows an Assimp frame before any of qzm's
# sources is noted and kept in BUILD_DIR/assimp-findings (qzmtool reads each
# file in a process of its own); any other fails the pass.
assimp_lsan="suppressions=$root/fuzz/assimp.supp:print_suppressions=0"
replay() {
  TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="$assimp_lsan" UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/$1" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 "$2" 2>&1 || true
}
# (no grep -m1 or -q in the pipe: a reader that stops early leaves the writer
# a SIGPIPE, which pipefail takes for a finding of ours on long stacks)
inside_assimp() {
  local frames
  frames=$(grep -E '^ +#[0-9]+ ' "$1" | grep -F -e libassimp -e "$root/src/" -e "$root/fuzz/" || true)
  [[ ${frames%%$'\n'*} == *libassimp* ]]
}

# the harnesses this build holds (fuzz_read_assimp only where Assimp is)
mapfile -t harnesses < "$build/harnesses"
for harness in "${harnesses[@]}"; do
  extra=()
  case "$harness" in
    fuzz_read_3ds) dict="$root/fuzz/3ds.dict" ;;
    fuzz_read_asc) dict="$root/fuzz/asc.dict" ;;
    fuzz_read_qzm) dict="$root/fuzz/qzm.dict" ;;
    fuzz_read_obj) dict="$root/fuzz/obj.dict" ;;
    fuzz_read_assimp)
      dict="$root/fuzz/assimp.dict"
      extra=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 -malloc_limit_mb=1024)
      ;;
    *) dict="$work/convert.dict" ;;
  esac
  mkdir -p "$work/corpus/$harness" "$work/artifacts/$harness"
  cp "$root/fuzz/corpus/$harness"/* "$work/corpus/$harness/"
  echo "== $harness for ${seconds}s"
  failed=0
  TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="$assimp_lsan" UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/$harness" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -max_len=4096 -dict="$dict" -artifact_prefix="$work/artifacts/$harness/" \
    -print_final_stats=1 "${extra[@]}" "$work/corpus/$harness" 2> "$work/$harness.log" || failed=1
  if [ "${#extra[@]}" -gt 0 ]; then
    # in fork mode libFuzzer exits with the status of its last job, so one of
    # Assimp's own crashes at the end of the time fails the run: a run that
    # fuzzed its time is judged by its inputs alone
    if grep -q '^INFO: fuzzed for ' "$work/$harness.log"; then failed=0; fi
    for input in "$work/artifacts/$harness"/*; do
      [ -e "$input" ] || continue
      replay "$harness" "$input" > "$input.report"
      if inside_assimp "$input.report"; then
        mkdir -p "$build/assimp-findings"
        mv "$input" "$input.report" "$build/assimp-findings/"
        echo "note: inside Assimp: $build/assimp-findings/$(basename "$input"):" \
          "$(grep -m1 -E 'ERROR|runtime error' "$build/assimp-findings/$(basename "$input").report")"
      else
        failed=1
      fi
    done
  fi
  if [ "$failed" -ne 0 ]; then
    status=1
    tail -n 60 "$work/$harness.log"
    echo "!! $harness found a problem; inputs in $work/artifacts/$harness"
  else
    grep -E '^#[0-9]+:?[[:space:]].*cov:' "$work/$harness.log" | tail -n 1 | sed -E 's/ L: .*//' || true
    grep -E '^Done |^INFO: exiting' "$work/$harness.log" || true
  fi
done
if [ "$status" -eq 0 ]; then
  rm -rf "$work"
else
  echo "fuzz pass failed; logs and inputs in $work"
fi
exit "$status"
