# Shared by the timing scripts of bench/: source it.
#   seconds CMD...     the wall time of CMD in seconds (the script stops when CMD fails)
#   smaller T BEST     the smaller of a time and the best so far (BEST may be empty)
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }'
}
smaller() { awk -v t="$1" -v b="$2" 'BEGIN { print (b == "" || t < b) ? t : b }'; }
