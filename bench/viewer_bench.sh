#!/usr/bin/env bash
# The viewer page of the largest model qzm accepts: its size against the QZM
# file, the time qzmtool view takes, and the time to the first drawn frame in
# headless Chromium as the page itself measures it (performance.now() once
# the first frame's pixels are there, from the start of navigation).
# The sample's page (400 faces) is timed alongside: its first frame is
# mostly the browser's own start of WebGL2, which no page can avoid.
# A measuring command, not a test: it prints figures and asserts nothing.
#
#   bench/viewer_bench.sh [OUTDIR] [RUNS]     (default build-bench/viewer, 5 runs)
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$repo/build-bench/viewer}"
runs="${2:-5}"
build="$repo/build-bench"
chromium="${QZM_CHROMIUM:-/usr/bin/chromium}"
size=1024x768

if [ ! -x "$chromium" ]; then
  apt-get update && apt-get install -y chromium
fi
command -v node >/dev/null || { echo "viewer_bench: needs node" >&2; exit 1; }

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target qzm qzmtool qzm-modelgen >/dev/null
mkdir -p "$out"
out="$(cd "$out" && pwd)"  # the pages are opened by file:// address
models="$out/models"
mkdir -p "$models"
"$build/tools/modelgen/qzm-modelgen" bench "$models" >/dev/null
(cd "$models" && "$build/qzm" LARGEST.3DS >/dev/null)
qzmtool="$build/tools/qzmtool/qzmtool"

start=$(date +%s%N)
"$qzmtool" view "$models/LARGEST.3DS" -o "$out/LARGEST_FROM_3DS.html"
view_3ds_ms=$(( ($(date +%s%N) - start) / 1000000 ))
start=$(date +%s%N)
"$qzmtool" view "$models/LARGEST.QZM" -o "$out/LARGEST.html"
view_qzm_ms=$(( ($(date +%s%N) - start) / 1000000 ))
cmp -s "$out/LARGEST.html" <(sed 's/LARGEST\.3DS/LARGEST.QZM/' "$out/LARGEST_FROM_3DS.html") ||
  echo "note: the page from the .3DS file holds other bytes than the one from qzm's .QZM file"

"$qzmtool" view "$repo/samples/SAMPLE.3DS" -o "$out/SAMPLE.html"

qzm_bytes=$(stat -c %s "$models/LARGEST.QZM")
page_bytes=$(stat -c %s "$out/LARGEST.html")
viewer_bytes=$(stat -c %s "$repo/docs/viewer.html")

first_frame() {
  local report state
  report=$(node "$repo/tools/qzmtool/tests/browser_driver.js" --chromium "$chromium" --size "$size" \
             "open=file://$1#view=iso" report)
  state=$(sed -n 's/^state: //p' <<<"$report")
  [ "$state" = ready ] || { echo "viewer_bench: the page did not draw: $report" >&2; exit 1; }
  sed -n 's/^first-frame-ms: //p' <<<"$report"
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

times=()
sample_times=()
for _ in $(seq "$runs"); do
  times+=("$(first_frame "$out/LARGEST.html")")
  sample_times+=("$(first_frame "$out/SAMPLE.html")")
done

{
  echo "model             LARGEST (65535 vertices, 65535 faces, texture bytes)"
  echo "QZM file          $qzm_bytes bytes"
  echo "page              $page_bytes bytes ($(awk -v p="$page_bytes" -v q="$qzm_bytes" -v v="$viewer_bytes" \
                              'BEGIN { printf "%.3f x the QZM file after the %d-byte viewer", (p - v) / q, v }'))"
  echo "qzmtool view      ${view_qzm_ms} ms from LARGEST.QZM, ${view_3ds_ms} ms from LARGEST.3DS (converting)"
  echo "first frame       median $(median "${times[@]}") ms over $runs runs at $size (${times[*]}); target 1000 ms"
  echo "  sample's page     median $(median "${sample_times[@]}") ms (${sample_times[*]})"
  echo "load average      $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
} | tee "$out/summary.txt"
