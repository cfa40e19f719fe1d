#!/usr/bin/env bash
# End-to-end timing of what users wait for: a whole command-line update (/A) and verify of a
# 512 KB part, process start to exit, against flashrom writing an image of the same size to its
# dummy programmer in the same run. The two are run in turn, RUNS times each (best of each
# kept), so both see the same load. Prints both times and their ratio, then writes a profile
# summary of one more update beside the build (BUILD_DIR/update_profile.txt): the share of the
# time inside Unicorn, in our own code and elsewhere (perf, where it can sample this process),
# and what the emulator does per byte of the part (the flash-module benchmark, where built).
#
# flashrom's dummy programmer waits out the emulated part's delays in calibrated busy loops, so
# its time hardly depends on the machine's load, while ours is all computation: compare on an
# idle machine.
#
#   bench/update/update_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-7}"
work="$(mktemp -d /tmp/vortline-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"
# shellcheck source=../common.sh
source "$(dirname "$0")/../common.sh"

make_update_files
head -c 524288 /dev/zero | tr '\0' '\377' >"$work/erased.bin"

prepare_ours() { fresh_machine "$work/m"; }
run_ours() { (cd "$work" && VORTLINE_MACHINE="$work/m" "$build/vortline" NEW.ROM /A /-G); }
prepare_theirs() { cp "$work/erased.bin" "$work/dummy.bin"; }
run_theirs() {
  flashrom -p "dummy:emulate=SST25VF040.REMS,image=$work/dummy.bin" -c SST25VF040 \
    -w "$work/NEW.ROM"
}


ours="" theirs=""
for _ in $(seq "$runs"); do
  prepare_ours
  ours=$(smaller "$(seconds run_ours)" "$ours")
  prepare_theirs
  theirs=$(smaller "$(seconds run_theirs)" "$theirs")
done
require_image "$work/m"

printf 'vortline /A update + verify, 512 KB:    %.3f s\n' "$ours"
printf 'flashrom dummy write + verify, 512 KB:  %.3f s\n' "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio (vortline / flashrom):           %.2f\n", a / b }'

# --- profile summary --------------------------------------------------------------------------
profile="$build/update_profile.txt"
{
  echo "Profile of one vortline /A update of a 512 KB SST39SF040 on intel-piix3"
  printf 'best of %s: vortline %.3f s, flashrom dummy %.3f s\n' "$runs" "$ours" "$theirs"
  echo
  prepare_ours
  if perf record -q -e cpu-clock -o "$work/perf.data" -- env VORTLINE_MACHINE="$work/m" \
    "$build/vortline" "$work/NEW.ROM" /A /-G >/dev/null 2>&1; then
    echo "Where the time goes (perf samples by object):"
    perf report -i "$work/perf.data" --no-children --sort dso --stdio 2>/dev/null | awk '
      /^ +[0-9.]+%/ {
        share = $1; sub("%", "", share); dso = $2
        if (dso ~ /unicorn/ || dso ~ /^\[JIT\]/) unicorn += share
        else if (dso == "vortline") ours += share
        else other += share
      }
      END {
        printf "  inside Unicorn (library and translated guest code): %5.1f %%\n", unicorn
        printf "  vortline (executor hooks, simulated bus and devices): %5.1f %%\n", ours
        printf "  elsewhere (C library, kernel, loader):              %5.1f %%\n", other
      }'
    echo "  the ten largest symbols:"
    perf report -i "$work/perf.data" --no-children --sort symbol --stdio 2>/dev/null |
      awk '/^ +[0-9.]+%/ { $NF = ""; $(NF - 1) = ""; print "   " $0; if (++n == 10) exit }' ||
      true
  else
    echo "perf cannot sample this process here: no time shares."
  fi
  echo
  if [ -x "$build/bench/flash_modules/flash_modules_bench" ]; then
    echo "The same module's whole update (erase, program, polls) in the flash-module benchmark:"
    echo "  real_time in ms and virtual_s (its bus time), then counts per byte of the part:"
    "$build/bench/flash_modules/flash_modules_bench" --benchmark_filter='_SST39SF040/' \
      --benchmark_format=json 2>/dev/null | awk '
      /"(win_rd\/B|win_wr\/B|port\/B|stack\/B|svc\/B|blocks\/B|virtual_s|real_time)"/ {
        gsub(/[",]/, ""); printf "  %-11s %.2f\n", $1, $2
      }'
    echo "  (window and port accesses are the bus cycles of the part's datasheet sequences and"
    echo "   polls, one microsecond of bus time each; stack accesses and blocks are emulator work)"
  else
    echo "bench/flash_modules is not built (Google Benchmark missing): no per-byte counts."
  fi
} >"$profile"
echo "profile summary: $profile"
