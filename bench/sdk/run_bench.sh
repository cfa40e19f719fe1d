#!/usr/bin/env bash
# What a module author waits for: `vortline-module run` of a whole 512 KB update (the built-in
# SST39SF040 module, identify then erase and program of every region, the report), process start
# to exit, best of RUNS. Prints the wall time beside the simulated time the run reports for the
# update (virtual time on the simulated bus), how much faster than the part itself it runs, and,
# as the peer measured in the same run, the program's own command-line update of the same part
# (`vortline NEW.ROM /A`, with its read-back and verify).
#
#   bench/sdk/run_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
work="$(mktemp -d /tmp/vortline-sdk-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The module as an author has it: extracted from the program into a module file.
"$build/vortline-module" extract "$build/vortline" 31 "$work/SST39SF040.FMF" >/dev/null

# shellcheck source=../common.sh
source "$(dirname "$0")/../common.sh"
make_update_files
program_update() { (cd "$work" && VORTLINE_MACHINE="$work/m" "$build/vortline" NEW.ROM /A /-G); }

best="" program=""
for _ in $(seq "$runs"); do
  fresh_machine "$work/m"
  program=$(smaller "$(seconds program_update)" "$program")
  start=$(date +%s.%N)
  "$build/vortline-module" run "$work/SST39SF040.FMF" --part SST39SF040 >"$work/report.txt" ||
    { echo "the run failed:" >&2; cat "$work/report.txt" >&2; exit 1; }
  end=$(date +%s.%N)
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  best=$(smaller "$wall" "$best")
done

# "time      update    12.345 s virtual; datasheet typical    9.644 s"
simulated=$(awk '/^time +update/ { v = $3; if ($4 == "ms") v /= 1000; else if ($4 == "us") v /= 1e6; print v }' \
  "$work/report.txt")
typical=$(sed -n 's/^time  *update .*datasheet typical  *\([0-9.]*\) s.*/\1/p' "$work/report.txt")
printf 'vortline-module run, 512 KB update (SST39SF040), wall:  %.3f s (best of %d)\n' "$best" "$runs"
printf 'simulated time of the update:                           %.3f s (datasheet typical %s s)\n' \
  "$simulated" "$typical"
awk -v s="$simulated" -v w="$best" \
  'BEGIN { printf "simulated / wall:                                       %.1f\n", s / w }'
printf 'vortline NEW.ROM /A, same part, wall:                   %.3f s (best of %d)\n' "$program" "$runs"
awk -v a="$best" -v b="$program" \
  'BEGIN { printf "ratio (vortline-module run / vortline /A):              %.2f\n", a / b }'
