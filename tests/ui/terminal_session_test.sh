#!/usr/bin/env bash
# The built program in menu mode on a real terminal: tmux runs it with the terminal presenter,
# keys go in with send-keys as a user types them, and the screen text comes back with
# capture-pane. One session flashes the default machine from the File menu (Ctrl-C on the way is
# ignored) and leaves with Alt-X; a second session loses its terminal in the menus and must end
# through the exit path, leaving the machine free and as it was.
# Usage: terminal_session_test.sh BUILD_DIR    (exit 77: skipped, no tmux)
set -euo pipefail

build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit 77; }

work=$(mktemp -d /tmp/vortline-tmux-XXXXXX)
socket="vortline-test-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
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
  local name=$1
  shift
  rm -f "$work/status.$name"
  tmux -L "$socket" new-session -d -s "$name" -x 80 -y 30 -c "$work/run" \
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
status=$(ended lost)
case "$status" in 1 | 129) ;; *) fail "a lost terminal ended the run with status $status" ;; esac
"$build/vortline-machine" show "$work/state/vortline/machine" >/dev/null ||
  fail "the machine is not free after the run lost its terminal"
"$build/vortline-machine" rom "$work/state/vortline/machine" "$work/part.bin" >/dev/null
cmp -s "$work/part.bin" "$work/run/SAMPLE.ROM" || fail "the part changed after the lost terminal"
echo "passed: the menus, the update and the pass box in tmux; Ctrl-C ignored; lost terminal status $status"
