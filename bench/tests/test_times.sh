#!/usr/bin/env bash
# The test suite's time: runs every CTest case of a build and prints the summed test time, the
# suite's wall and CPU time, and the ten slowest cases. Run it on an otherwise idle machine with
# the job count of the machine being compared (the suite is timed on two cores).
#
#   bench/tests/test_times.sh [BUILD_DIR] [JOBS] [-- extra ctest arguments]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
jobs="${2:-2}"
shift $(($# < 2 ? $# : 2))
[ "${1:-}" = "--" ] && shift
log="$(mktemp /tmp/vortline-test-times-XXXXXX)"
trap 'rm -f "$log"' EXIT

start=$(date +%s.%N)
# bash's `times` reports the CPU time of finished children: ctest and every test it ran.
status=0
ctest --test-dir "$build" -j "$jobs" "$@" >"$log" 2>&1 || status=$?
end=$(date +%s.%N)
times >"$log.times"  # in this shell, not a subshell: the second line is the children's
read -r cpu_user cpu_sys < <(sed -n 2p "$log.times" | sed 's/[ms]/ /g' |
  awk '{ printf "%.1f %.1f\n", $1 * 60 + $2, $3 * 60 + $4 }')
rm -f "$log.times"

# "  12/1108 Test  #12: Suite.Case ........   Passed    1.23 sec"
awk '/Test +#[0-9]+: / && / sec$/ {
       name = $0; sub(/^.*Test +#[0-9]+: /, "", name); sub(/ +#.*$/, "", name); sub(/ \.+.*$/, "", name)
       t = $(NF - 1); total += t; n++; print t "\t" name >"/dev/stderr"
     }
     END { printf "cases: %d   summed test time: %.1f s\n", n, total }' "$log" 2> >(sort -rn | head -10 >"$log.slow")
wait
awk -v a="$start" -v b="$end" -v u="$cpu_user" -v s="$cpu_sys" \
  'BEGIN { printf "wall: %.1f s   CPU (user + system): %.1f s\n", b - a, u + s }'
echo "the ten slowest cases (s):"
cat "$log.slow"
rm -f "$log.slow"
grep -E "tests passed|tests failed" "$log" || true
exit "$status"
