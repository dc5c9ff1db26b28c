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
for harness in fuzz_read_3ds fuzz_read_asc fuzz_convert fuzz_read_qzm; do
  case "$harness" in
    fuzz_read_3ds) dict="$root/fuzz/3ds.dict" ;;
    fuzz_read_asc) dict="$root/fuzz/asc.dict" ;;
    fuzz_read_qzm) dict="$root/fuzz/qzm.dict" ;;
    *) dict="$work/convert.dict" ;;
  esac
  mkdir -p "$work/corpus/$harness" "$work/artifacts/$harness"
  cp "$root/fuzz/corpus/$harness"/* "$work/corpus/$harness/"
  echo "== $harness for ${seconds}s"
  if ! TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$build/$harness" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -max_len=4096 -dict="$dict" -artifact_prefix="$work/artifacts/$harness/" \
      -print_final_stats=1 "$work/corpus/$harness" 2> "$work/$harness.log"; then
    status=1
    tail -n 60 "$work/$harness.log"
    echo "!! $harness found a problem; inputs in $work/artifacts/$harness"
  else
    grep -E '^#[0-9]+[[:space:]].*cov:' "$work/$harness.log" | tail -n 1 | sed -E 's/ L: .*//' || true
    grep -E '^Done ' "$work/$harness.log" || true
  fi
done
if [ "$status" -eq 0 ]; then
  rm -rf "$work"
else
  echo "fuzz pass failed; logs and inputs in $work"
fi
exit "$status"
