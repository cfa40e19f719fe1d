#!/usr/bin/env bash
# What a module author waits for: `vortline-module run` of a whole 512 KB update (the built-in
# SST39SF040 module, identify then erase and program of every region, the comparison of the part
# with the image, the report), process start to exit, best of RUNS interleaved. The image is
# pseudo-random and the part starts with the run's own pattern (never erased), so every block is
# erased and every byte programmed. Prints the wall time beside the simulated time the run
# reports for the update (virtual time on the simulated bus) and how much faster than the part
# itself it runs, and, as the peers measured in the same rounds: the program's own command-line
# update of the same part and image over random contents (`vortline NEW.ROM /A`, with its
# read-back and verify), and flashrom writing the same image over the same random contents to
# its dummy SST25VF040.REMS with -n (start-up with its delay-loop calibration, probe, read of the
# old contents, erase and byte-program of every block; no verify, no module, no busy part to
# wait on).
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

flashrom_update() {
  flashrom -p "dummy:emulate=SST25VF040.REMS,image=$work/dummy.bin" -c SST25VF040 \
    -w "$work/NEW.ROM" -n
}
command -v flashrom >/dev/null || { echo "flashrom is not installed (apt-get install flashrom)" >&2; exit 1; }

best="" program="" theirs=""
for _ in $(seq "$runs"); do
  fresh_machine "$work/m"
  t=$(seconds program_update)
  program=$(smaller "$t" "$program")
  require_image "$work/m"
  cp "$work/OLD.BIN" "$work/dummy.bin"
  t=$(seconds flashrom_update)
  theirs=$(smaller "$t" "$theirs")
  start=$(date +%s.%N)
  "$build/vortline-module" run "$work/SST39SF040.FMF" --part SST39SF040 --image "$work/NEW.ROM" \
    >"$work/report.txt" ||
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
printf 'flashrom -n, dummy SST25VF040.REMS, same image, wall:   %.3f s (best of %d)\n' "$theirs" "$runs"
awk -v a="$best" -v b="$theirs" \
  'BEGIN { printf "ratio (vortline-module run / flashrom -n):              %.2f\n", a / b }'
printf 'load average at the end: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
