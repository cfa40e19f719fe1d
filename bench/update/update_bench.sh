#!/usr/bin/env bash
# End-to-end timing of what users wait for: a whole command-line update (/A) and verify of a
# 512 KB part, process start to exit, against flashrom writing an image of the same size to its
# dummy programmer in the same run. Prints both times (best of N runs) and their ratio.
#
#   bench/update/update_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-5}"
work="$(mktemp -d /tmp/vortline-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT

"$build/vortline-fixture" image --size 512K "$work/NEW.ROM" >/dev/null
"$build/vortline-fixture" segment --image-size 512K "$work/segment.bin" >/dev/null
head -c 524288 /dev/zero | tr '\0' '\377' >"$work/erased.bin"

best() {  # best wall time in seconds of "$@" over $runs runs; the command's setup is "$prepare"
  local best_s=""
  for _ in $(seq "$runs"); do
    eval "$prepare"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    local t
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
    if [ -z "$best_s" ] || awk -v t="$t" -v b="$best_s" 'BEGIN { exit !(t < b) }'; then best_s=$t; fi
  done
  echo "$best_s"
}

prepare='rm -rf "$work/m"; "$build/vortline-machine" create "$work/m" --board intel-piix3 --part SST39SF040 --bios "$work/segment.bin" >/dev/null'
ours=$(cd "$work" && VORTLINE_MACHINE="$work/m" best "$build/vortline" NEW.ROM /A /-G)
"$build/vortline-machine" rom "$work/m" "$work/after.bin"
cmp -s "$work/NEW.ROM" "$work/after.bin" ||
  { echo "the part does not hold the image after the update" >&2; exit 1; }

prepare='cp "$work/erased.bin" "$work/dummy.bin"'
theirs=$(best flashrom -p "dummy:emulate=SST25VF040.REMS,image=$work/dummy.bin" -c SST25VF040 \
  -w "$work/NEW.ROM")

printf 'vortline /A update + verify, 512 KB:    %.3f s\n' "$ours"
printf 'flashrom dummy write + verify, 512 KB:  %.3f s\n' "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio (vortline / flashrom):           %.2f\n", a / b }'
