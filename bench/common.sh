# Shared by the timing scripts of bench/: source it after setting `build` (the build directory)
# and `work` (the script's scratch directory).
#   seconds CMD...        the wall time of CMD in seconds (the script stops when CMD fails)
#   smaller T BEST        the smaller of a time and the best so far (BEST may be empty)
#   make_update_files     $work/NEW.ROM, a 512 KB BIOS image, and $work/segment.bin, the BIOS
#                         segment the machines below start with
#   fresh_machine DIR     DIR made anew: the intel-piix3 board with an SST39SF040 holding
#                         segment.bin (the part the update benchmarks flash)
#   require_image DIR     stops the script unless the part of machine DIR holds NEW.ROM
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}
smaller() { awk -v t="$1" -v b="$2" 'BEGIN { print (b == "" || t < b) ? t : b }'; }

make_update_files() {
  "$build/vortline-fixture" image --size 512K "$work/NEW.ROM" >/dev/null
  "$build/vortline-fixture" segment --image-size 512K "$work/segment.bin" >/dev/null
}
fresh_machine() {
  rm -rf "$1"
  "$build/vortline-machine" create "$1" --board intel-piix3 --part SST39SF040 \
    --bios "$work/segment.bin" >/dev/null
}
require_image() {
  "$build/vortline-machine" rom "$1" "$work/after.bin" >/dev/null
  cmp -s "$work/NEW.ROM" "$work/after.bin" ||
    { echo "the part of $1 does not hold NEW.ROM after the update" >&2; exit 1; }
}
