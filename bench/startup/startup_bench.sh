#!/usr/bin/env bash
# Start-up as users wait for it: `vortline /INFO` (process start to exit, best of N runs) and,
# where perf can sample this process, the time from process start to the first call into a
# module (the first sample inside the executor's Call), median of N runs.
#
#   bench/startup/startup_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-7}"
work="$(mktemp -d /tmp/vortline-startup-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"
# shellcheck source=../common.sh
source "$(dirname "$0")/../common.sh"
make_update_files
fresh_machine "$work/m"
export VORTLINE_MACHINE="$work/m"

best=""
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$build/vortline" /INFO >/dev/null 2>&1 || true  # /INFO ends with the usage text's status
  t=$((($(date +%s%N) - start) / 1000))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
printf '/INFO, process start to exit:          %6.1f ms\n' "$(awk -v t="$best" 'BEGIN { print t / 1000 }')"

if ! perf record -q -F 20000 -g -o "$work/probe.data" true >/dev/null 2>&1; then
  echo "first module call: perf cannot sample here, not measured"
  exit 0
fi
firsts=()
for _ in $(seq "$runs"); do
  # /S saves the part: start-up with detection, then one module call after another.
  perf record -q -F 20000 -g -o "$work/perf.data" "$build/vortline" "/S$work/saved.bin" \
    >/dev/null 2>&1 || true
  # The first sample whose code is the emulator running guest code or the executor's hooks;
  # frame pointers are not kept, so any frame of the sample may name it.
  firsts+=("$(perf script -i "$work/perf.data" -F time,ip,sym 2>/dev/null | awk '
    /^ *[0-9]+\.[0-9]+: *$/ { t = $1; sub(":", "", t); if (start == "") start = t; now = t; next }
    /Executor::|cpu_exec|tb_gen_code|helper_lookup_tb/ { printf "%.1f\n", (now - start) * 1000; exit }' || true)")
done
median=$(printf '%s\n' "${firsts[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
printf 'process start to the first module call: %6.1f ms (median of %d, perf samples)\n' "$median" "$runs"
