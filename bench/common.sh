# Shared by the timing scripts of bench/: source it after setting `build` (the build directory)
# and `work` (the script's scratch directory).
#   seconds CMD...        the wall time of CMD in seconds (the script stops when CMD fails)
#   smaller T BEST        the smaller of a time and the best so far (BEST may be empty)
#   make_update_files [SIZE]
#                         $work/NEW.ROM, a BIOS image of SIZE (default 512K) that passes the
#                         image checks and is pseudo-random wherever its layout leaves room (so
#                         no block of it is erased, and a writer that skips blocks already
#                         holding their contents skips nothing); $work/OLD.BIN, random part
#                         contents of the same size; $work/segment.bin, the BIOS segment the
#                         machines below start with
#   fresh_machine DIR [PART] [BOARD]
#                         DIR made anew: BOARD (default intel-piix3) with PART (default
#                         SST39SF040) holding OLD.BIN, running segment.bin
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
  local size="${1:-512K}"
  "$build/vortline-fixture" image --size "$size" --fill-seed 31 "$work/NEW.ROM" >/dev/null
  "$build/vortline-fixture" segment --image-size "$size" "$work/segment.bin" >/dev/null
  head -c "$(stat -c %s "$work/NEW.ROM")" /dev/urandom >"$work/OLD.BIN"
}
fresh_machine() {
  rm -rf "$1"
  "$build/vortline-machine" create "$1" --board "${3:-intel-piix3}" --part "${2:-SST39SF040}" \
    --bios "$work/segment.bin" --rom "$work/OLD.BIN" >/dev/null
}
require_image() {
  "$build/vortline-machine" rom "$1" "$work/after.bin" >/dev/null
  cmp -s "$work/NEW.ROM" "$work/after.bin" ||
    { echo "the part of $1 does not hold NEW.ROM after the update" >&2; exit 1; }
}
