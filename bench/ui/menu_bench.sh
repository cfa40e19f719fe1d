#!/usr/bin/env bash
# What a user of the menus waits for, from the built program run headless as users run it:
#  - key to frame: one menu move (a key read, the highlight moved, the preview drawn, the frame
#    presented), from the run time of MOVES moves less that of a run without them;
#  - the interactive update of a 512 KB part from the File menu (Enter on File, Enter on Load,
#    Enter on the question, the pass box, Alt-X), against the command-line update (/A) of the
#    same part and image in the same run. Both are whole runs from process start to exit; the
#    interactive one also draws the screen, so the menus' own cost is printed beside it.
# Each case runs RUNS times in turn with the others (best of each kept). Target: the interactive
# update takes at most 1.2 times the command-line update.
#
#   bench/ui/menu_bench.sh [BUILD_DIR] [RUNS] [MOVES]
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${2:-7}"
moves="${3:-2000}"
work="$(mktemp -d /tmp/vortline-menu-bench-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state" VORTLINE_DISPLAY=headless
# shellcheck source=../common.sh
source "$(dirname "$0")/../common.sh"

make_update_files
"$build/vortline-machine" create "$work/menus" --board intel-piix3 --part SST39SF040 >/dev/null

move_keys=""
for _ in $(seq $((moves / 2))); do move_keys+="Down Up "; done

menus_only() { VORTLINE_MACHINE="$work/menus" VORTLINE_KEYS="Alt-X" "$build/vortline"; }
menus_moving() { VORTLINE_MACHINE="$work/menus" VORTLINE_KEYS="${move_keys}Alt-X" "$build/vortline"; }
command_line() { (cd "$work" && VORTLINE_MACHINE="$work/m" "$build/vortline" NEW.ROM /A /-G); }
interactive() {
  (cd "$work" && VORTLINE_MACHINE="$work/m" VORTLINE_KEYS="Enter Enter Enter Enter Esc Alt-X" \
    "$build/vortline" NEW.ROM /-G)
}


idle="" moving="" cli="" menu=""
for _ in $(seq "$runs"); do
  idle=$(smaller "$(seconds menus_only)" "$idle")
  moving=$(smaller "$(seconds menus_moving)" "$moving")
  fresh_machine "$work/m"
  cli=$(smaller "$(seconds command_line)" "$cli")
  fresh_machine "$work/m"
  menu=$(smaller "$(seconds interactive)" "$menu")
done
require_image "$work/m"  # after the interactive update, the last one run

echo "best of $runs, headless"
awk -v a="$idle" -v b="$moving" -v n="$moves" \
  'BEGIN { printf "key to frame, one menu move:             %.3f ms\n", (b - a) * 1000 / n }'
printf 'menus opened and left (Alt-X):           %.3f s\n' "$idle"
printf 'command-line update (/A), 512 KB:        %.3f s\n' "$cli"
printf 'interactive update (File menu), 512 KB: %.3f s\n' "$menu"
awk -v a="$menu" -v b="$cli" \
  'BEGIN { printf "ratio (interactive / command line):      %.2f (target at most 1.20)\n", a / b }'
