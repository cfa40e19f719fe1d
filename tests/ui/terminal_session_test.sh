#!/usr/bin/env bash
# The built program in menu mode on a real terminal: tmux runs it with the terminal presenter,
# keys go in with send-keys as a user types them, and the screen text comes back with
# capture-pane. One session flashes the default machine from the File menu (Ctrl-C on the way is
# ignored) and leaves with Alt-X; a second session loses its terminal in the menus and must end
# through the exit path, leaving the machine free and as it was; a third starts on a terminal
# too small for the screen, which shows its top left, and draws it whole once the terminal grows.
# Usage: terminal_session_test.sh BUILD_DIR    (exit 77: skipped, no tmux)
set -euo pipefail

build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit 77; }

work=$(mktemp -d /tmp/vortline-tmux-XXXXXX)
socket="vortline-test-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  # A program of a killed session may still be saving its machine: try again until it is gone.
  for _ in $(seq 50); do rm -rf "$work" 2>/dev/null && return; sleep 0.1; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  echo "--- screen:"
  cat "$work/screen" 2>/dev/null || true
  exit 1
}

# Runs the program in a new tmux session; the status lands in $work/status.NAME. The wrapper
# ignores SIGHUP itself, so it can write the status of a program whose terminal went away, and
# gives the program the default disposition back.
start() {
  local name=$1 columns=${COLUMNS_OF_SESSION:-80} rows=${ROWS_OF_SESSION:-30}
  shift
  rm -f "$work/status.$name"
  tmux -L "$socket" new-session -d -s "$name" -x "$columns" -y "$rows" -c "$work/run" \
    env XDG_STATE_HOME="$work/state" VORTLINE_DISPLAY=terminal TERM=xterm-256color \
    bash -c 'trap "" HUP; status=0; env --default-signal=HUP "${@:2}" || status=$?; echo "$status" >"$1"' \
    run "$work/status.$name" "$build/vortline" "$@"
}

keys() { tmux -L "$socket" send-keys -t "$1" "${@:2}"; }

# Waits (up to 20 s: the screen, not the clock, decides) until the screen shows every text given.
expect() {
  local name=$1
  shift
  for _ in $(seq 200); do
    tmux -L "$socket" capture-pane -p -t "$name" >"$work/screen" 2>/dev/null || true
    local all=1
    for text in "$@"; do grep -qF -- "$text" "$work/screen" || all=0; done
    [ "$all" = 1 ] && return 0
    sleep 0.1
  done
  fail "the screen never showed: $*"
}

# Waits until the program of session NAME has ended and prints its status.
ended() {
  for _ in $(seq 200); do
    [ -s "$work/status.$1" ] && { cat "$work/status.$1"; return 0; }
    sleep 0.1
  done
  fail "session $1 did not end"
}

mkdir -p "$work/run" "$work/state"
"$build/vortline-fixture" image --size 256K "$work/run/SAMPLE.ROM" >/dev/null

# The main screen: menu names, the info panel and the help text of the first entry.
start flash SAMPLE.ROM /-G
expect flash "Flash Utility" "Main" "Part List" "Chipset List" "Module" "Exit" \
  "Chipset: Intel" "Flash  : 39SF020" "Input BIOS file name to load or save"
keys flash C-c  # ignored in the menus as everywhere in the run
expect flash "Flash Utility" "Input BIOS file name to load or save"
[ ! -e "$work/status.flash" ] || fail "Ctrl-C ended the run"

# File, Load: the question, the update, the pass box.
keys flash Enter
expect flash "Select item" "SAMPLE.ROM_"
keys flash Enter
expect flash "Are you sure to flash the BIOS ?" "File  Size: 256 Kb"
keys flash Enter
expect flash "BIOS Update Completed -Pass" "Press any key to continue..."
keys flash Enter
keys flash Escape
keys flash M-x
status=$(ended flash)
[ "$status" = 0 ] || fail "Alt-X after the update ended with status $status"
tmux -L "$socket" capture-pane -p -t flash >"$work/screen" 2>/dev/null || true
! grep -qF "Flash Utility" "$work/screen" || fail "the terminal still shows the menu screen"

"$build/vortline-machine" rom "$work/state/vortline/machine" "$work/part.bin" >/dev/null
cmp -s "$work/part.bin" "$work/run/SAMPLE.ROM" || fail "the part does not hold the image"

# The terminal goes away in the menus: the run ends through the exit path and frees the machine.
start lost
expect lost "Flash Utility" "Input BIOS file name to load or save"
tmux -L "$socket" kill-session -t lost
lostStatus=$(ended lost)
case "$lostStatus" in 1 | 129) ;; *) fail "a lost terminal ended the run with status $lostStatus" ;; esac
"$build/vortline-machine" show "$work/state/vortline/machine" >/dev/null ||
  fail "the machine is not free after the run lost its terminal"
"$build/vortline-machine" rom "$work/state/vortline/machine" "$work/part.bin" >/dev/null
cmp -s "$work/part.bin" "$work/run/SAMPLE.ROM" || fail "the part changed after the lost terminal"

# A terminal of 60x20: the screen's top left, nothing scrolled away; grown to 80x30 (SIGWINCH
# wakes the key wait), the whole screen.
COLUMNS_OF_SESSION=60 ROWS_OF_SESSION=20 start small
expect small "Flash Utility" "Chipset List"
grep -qF "Help/Message" "$work/screen" && fail "a 20-row terminal showed the screen's bottom rows"
tmux -L "$socket" resize-window -t small -x 80 -y 30
expect small "Flash Utility" "Help/Message" "Chipset: Intel" "Input BIOS file name to load or save"
keys small M-x
status=$(ended small)
[ "$status" = 0 ] || fail "Alt-X on the grown terminal ended with status $status"
echo "passed: the menus, the update and the pass box in tmux; Ctrl-C ignored; lost terminal status $lostStatus; a small terminal redrawn when it grew"
