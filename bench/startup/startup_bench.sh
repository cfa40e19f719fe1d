#!/usr/bin/env bash
# Start-up and memory as users meet them: `vortline --version` against `flashrom --version`
# (process start to exit, best of N runs in turn; target: at most twice flashrom's), the peak
# resident memory of `--version` and of a 512 KB `/A` update (target: under 12 MB; the kernel's
# high-water mark through /usr/bin/time), `vortline /INFO` (best of N) and, where perf can sample
# this process, the time from process start to the first call into a module (the first sample
# inside the executor's Call), median of N runs.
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

micros() {  # the wall time of CMD in microseconds
  local start
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  echo $((($(date +%s%N) - start) / 1000))
}
ours="" theirs=""
for _ in $(seq "$runs"); do
  t=$(micros "$build/vortline" --version)
  if [ -z "$ours" ] || [ "$t" -lt "$ours" ]; then ours=$t; fi
  if command -v flashrom >/dev/null; then
    t=$(micros flashrom --version)
    if [ -z "$theirs" ] || [ "$t" -lt "$theirs" ]; then theirs=$t; fi
  fi
done
printf 'vortline --version, process start to exit: %6.1f ms\n' "$(awk -v t="$ours" 'BEGIN { print t / 1000 }')"
if [ -n "$theirs" ]; then
  printf 'flashrom --version, process start to exit: %6.1f ms   ratio %.2f\n' \
    "$(awk -v t="$theirs" 'BEGIN { print t / 1000 }')" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { print a / b }')"
fi
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
if [ -x /usr/bin/time ]; then
  printf 'peak resident, vortline --version:         %6.1f MB\n' "$(awk -v k="$(peak "$build/vortline" --version)" 'BEGIN { print k / 1024 }')"
  fresh_machine "$work/update"
  k=$(cd "$work" && VORTLINE_MACHINE="$work/update" peak "$build/vortline" NEW.ROM /A /-G)
  printf 'peak resident, vortline NEW.ROM /A, 512 KB: %5.1f MB\n' "$(awk -v k="$k" 'BEGIN { print k / 1024 }')"
else
  echo "peak resident: /usr/bin/time is not installed (apt-get install time), not measured"
fi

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
