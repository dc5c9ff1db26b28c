#!/usr/bin/env bash
# Two qzm builds on one model, side by side: callgrind instructions (whole
# process) and the median wall time of RUNS runs each, interleaved so that
# the load of a shared machine falls on both alike.
#   bash bench/asc_ab.sh OLD_QZM NEW_QZM MODEL_DIR [MODEL] [RUNS]
set -euo pipefail
old="$(realpath "$1")"
new="$(realpath "$2")"
cd "$3"
model="${4:-LARGEST.ASC}"
runs="${5:-21}"
for q in "$old" "$new"; do
  ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$q" "$model" AB.QZM 2>&1 >/dev/null |
    awk '/refs:/ { gsub(",", "", $4); print $4 }')
  echo "$q: $ir instructions"
done
python3 - "$old" "$new" "$model" "$runs" <<'PY'
import statistics, subprocess, sys, time
old, new, model, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
times = {old: [], new: []}
for _ in range(runs):
    for q in (old, new):
        start = time.perf_counter()
        subprocess.run([q, model, 'AB.QZM'], stdout=subprocess.DEVNULL, check=True)
        times[q].append((time.perf_counter() - start) * 1000)
for q in (old, new):
    print(f'{q}: median {statistics.median(times[q]):.1f} ms of {runs}')
PY
rm -f AB.QZM
