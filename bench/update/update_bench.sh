#!/usr/bin/env bash
# End-to-end timing of what users wait for, against an independent flash tool doing the same
# work: process start to exit, best of RUNS (default 5), the cases run in turn within each round
# so that all of them see the same load.
#
# Both sides write a pseudo-random image (ours passes the image checks) over random part
# contents, so every block is erased and every byte programmed; neither can skip a block.
#   vortline NEW.ROM /A /-G  start-up, detection of chipset and part, image checks, the write path
#                            opened, erase and program of every block by the part's module (on
#                            the built-in modules' interpreter; every poll of the busy part
#                            included), read-back of the
#                            whole part and compare, the machine saved. It does not clear CMOS
#                            (/-G), carry DMI data over or reset.
#   flashrom -n              its start-up (with its delay-loop calibration), probe, a read of the
#                            old contents, erase and write of every block, the image saved; -n
#                            skips its verify (its verify reads the whole part again and, on the
#                            dummy, first waits out a fixed second). It has no module to run and
#                            its dummy chip answers at once: it does not wait on a busy part.
# The main pair is 512 KB: our SST39SF040 on intel-piix3 (byte program, JEDEC polls) against
# flashrom's dummy SST25VF040.REMS (SPI, byte program). The growth pairs are 256 KB, 512 KB and
# 1 MB (SST39SF020A and SST39SF040 on intel-piix3, the 82802AC firmware hub on intel-ich2)
# against flashrom's dummy VARIABLE_SIZE chip of the same size (a programmer-specific memory
# chip, page write); 2 MB is flashrom's alone: our largest part is 1 MB, the size of the ROM
# window. Afterwards a profile summary of one more 512 KB update is written beside the build
# (BUILD_DIR/update_profile.txt): the share of the time inside Unicorn, in the interpreter, in
# our other code and elsewhere (perf, where it can sample this process), and what the module
# does per byte of the part (the flash-module benchmark, where built).
#
#   bench/update/update_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
root="$(mktemp -d /tmp/vortline-bench-XXXXXX)"
trap 'rm -rf "$root"' EXIT
export XDG_STATE_HOME="$root/state"
# shellcheck source=../common.sh
source "$(dirname "$0")/../common.sh"
command -v flashrom >/dev/null || { echo "flashrom is not installed (apt-get install flashrom)" >&2; exit 1; }

# name  our part  our board  flashrom's dummy chip
cases=(
  "512K SST39SF040 intel-piix3 emulate=SST25VF040.REMS -c SST25VF040"
  "256K SST39SF020A intel-piix3 emulate=VARIABLE_SIZE,size=262144"
  "512K SST39SF040 intel-piix3 emulate=VARIABLE_SIZE,size=524288"
  "1M 82802AC intel-ich2 emulate=VARIABLE_SIZE,size=1048576"
  "2M - - emulate=VARIABLE_SIZE,size=2097152"
)
for size in 256K 512K 1M 2M; do
  mkdir -p "$root/$size"
  work="$root/$size" make_update_files "$size" 2>/dev/null ||
    head -c 2097152 /dev/urandom >"$root/$size/NEW.ROM"  # 2 MB: no image of ours, random bytes
  [ -f "$root/$size/OLD.BIN" ] || head -c 2097152 /dev/urandom >"$root/$size/OLD.BIN"
done

run_ours() {  # SIZE PART BOARD
  work="$root/$1"
  fresh_machine "$work/m" "$2" "$3"
  seconds bash -c "cd '$work' && VORTLINE_MACHINE='$work/m' '$build/vortline' NEW.ROM /A /-G"
  require_image "$work/m"
}
run_theirs() {  # SIZE DUMMY-OPTIONS [-c CHIP]
  local dir="$root/$1" chip=("${@:3}")
  cp "$dir/OLD.BIN" "$dir/dummy.bin"
  seconds flashrom -p "dummy:$2,image=$dir/dummy.bin" "${chip[@]}" -w "$dir/NEW.ROM" -n
  cmp -s "$dir/NEW.ROM" "$dir/dummy.bin" || { echo "flashrom did not write $1" >&2; exit 1; }
}

declare -A ours theirs
for _ in $(seq "$runs"); do
  for i in "${!cases[@]}"; do
    read -r size part board dummy chip <<<"${cases[$i]}"
    if [ "$part" != - ]; then
      t=$(run_ours "$size" "$part" "$board")
      ours[$i]=$(smaller "$t" "${ours[$i]:-}")
    fi
    # shellcheck disable=SC2086  # chip is "-c NAME" or empty
    t=$(run_theirs "$size" "$dummy" $chip)
    theirs[$i]=$(smaller "$t" "${theirs[$i]:-}")
  done
done

printf 'best of %s interleaved runs; load average at the end: %s\n\n' "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'vortline /A update + verify, 512 KB SST39SF040:      %.3f s\n' "${ours[0]}"
printf 'flashrom -n dummy SST25VF040.REMS write, 512 KB:     %.3f s\n' "${theirs[0]}"
awk -v a="${ours[0]}" -v b="${theirs[0]}" 'BEGIN { printf "ratio (vortline / flashrom):                         %.2f\n\n", a / b }'
printf '%-6s %-12s %12s %16s %7s\n' size "our part" "vortline s" "flashrom VAR s" ratio
for i in 1 2 3 4; do
  read -r size part _ <<<"${cases[$i]}"
  if [ "$part" = - ]; then
    printf '%-6s %-12s %12s %16.3f %7s\n' "$size" "(none)" - "${theirs[$i]}" -
  else
    awk -v s="$size" -v p="$part" -v a="${ours[$i]}" -v b="${theirs[$i]}" \
      'BEGIN { printf "%-6s %-12s %12.3f %16.3f %7.2f\n", s, p, a, b, a / b }'
  fi
done
ours_512=${ours[0]} theirs_512=${theirs[0]}
work="$root/512K"

# --- profile summary --------------------------------------------------------------------------
profile="$build/update_profile.txt"
{
  echo "Profile of one vortline /A update of a 512 KB SST39SF040 on intel-piix3"
  printf 'best of %s: vortline %.3f s, flashrom -n dummy %.3f s\n' "$runs" "$ours_512" "$theirs_512"
  echo
  fresh_machine "$work/m"
  if perf record -q -e cpu-clock -o "$work/perf.data" -- env VORTLINE_MACHINE="$work/m" \
    "$build/vortline" "$work/NEW.ROM" /A /-G >/dev/null 2>&1; then
    echo "Where the time goes (perf samples by object):"
    # Unicorn is linked into the program, so its share is told by symbol: the program's own
    # code is in namespace vortline (and the standard-library code it instantiates names it).
    perf report -i "$work/perf.data" --no-children --sort dso,symbol --stdio 2>/dev/null | awk '
      /^ +[0-9.]+%/ {
        share = $1; sub("%", "", share); dso = $2
        line = $0
        if (dso ~ /^\[JIT\]/ || dso ~ /unicorn/) unicorn += share
        else if (dso == "vortline" && line ~ /vortline::cpu::.*Interpreter/) interpreter += share
        else if (dso == "vortline" && line ~ /vortline::/) ours += share
        else if (dso == "vortline") unicorn += share
        else other += share
      }
      END {
        printf "  inside Unicorn (library and translated guest code): %5.1f %%\n", unicorn
        printf "  the built-in modules interpreter:                   %5.1f %%\n", interpreter
        printf "  vortline (executor, simulated bus and devices):     %5.1f %%\n", ours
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
    echo "   polls, one microsecond of bus time each; blocks are engine work, and stack accesses"
    echo "   are counted only in Unicorn, the interpreter reaching the stack directly)"
  else
    echo "bench/flash_modules is not built (Google Benchmark missing): no per-byte counts."
  fi
} >"$profile"
echo "profile summary: $profile"
