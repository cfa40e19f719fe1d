#!/usr/bin/env bash
# The built program in menu mode on a real terminal: tmux runs it with the terminal presenter,
# keys go in with send-keys as a user types them, and the screen text (and, through capture-pane
# -e, each cell's background) comes back with capture-pane. One session flashes the default
# machine from the File menu (Ctrl-C on the way is ignored) and leaves with Alt-X; on the way the
# highlight bars must lie on their rows, the Module menu show every row after Home, PgDn and End,
# and no block fragment stand beside any text. A second session loses its terminal in the menus
# and must end through the exit path, leaving the machine free and as it was. A third and a
# fourth go through the same menus on terminals of 80x30 and 80x24: the small one says what it
# needs before its first frame and shows every word the full one shows; a fifth has a DISPLAY
# with no server behind it, shows the menus in the terminal and ends on SIGTERM with 143; a sixth
# starts on a terminal of 60x20 and draws the screen whole once the terminal grows.
# Usage: terminal_session_test.sh BUILD_DIR    (exit 77: skipped, no tmux)
set -euo pipefail

build=$(cd "$1" && pwd)
command -v tmux >/dev/null || { echo "skipped: tmux is not installed"; exit 77; }

work=$(mktemp -d /tmp/vortline-tmux-XXXXXX)
socket="vortline-test-$$"
cleanup() {
  [ -n "${KEEP_WORK:-}" ] && return  # KEEP_WORK=1: leave the screens for a look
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
# gives the program the default disposition back. Standard error goes to a file
# ($work/status.NAME.stderr), not to the terminal: a copy through tee reached the terminal when
# tee got to it, on a busy machine after the program's first frame, and scrolled the menus,
# which the program itself never does.
start() {
  local name=$1 columns=${COLUMNS_OF_SESSION:-80} rows=${ROWS_OF_SESSION:-30}
  local state=${STATE_OF_SESSION:-$work/state}
  # The terminal presenter, unless a DISPLAY is given: then the program chooses.
  local display=${DISPLAY_OF_SESSION:-} presenter=terminal
  [ -z "$display" ] || presenter='' 
  shift
  rm -f "$work/status.$name"
  tmux -L "$socket" new-session -d -s "$name" -x "$columns" -y "$rows" -c "$work/run" \
    env -u WAYLAND_DISPLAY XDG_STATE_HOME="$state" TERM=xterm-256color DISPLAY="$display" \
    VORTLINE_DISPLAY="$presenter" \
    bash -c 'trap "" HUP; status=0; env --default-signal=HUP "${@:2}" 2>"$1.stderr" || status=$?; echo "$status" >"$1"' \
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

# Each row of the screen as one character per cell naming the cell's background colour: 0-7 for
# SGR 40-47, 8-F for SGR 100-107, '.' for the default.
backgrounds() {
  tmux -L "$socket" capture-pane -e -p -t "$1" | perl -CS -ne '
    chomp; my ($bg, $out) = (".", "");
    while (length) {
      if (s/^\e\[([0-9;]*)m//) {
        for my $p (split /;/, ($1 eq "" ? "0" : $1)) {
          if ($p == 0 || $p == 49) { $bg = "." }
          elsif ($p >= 40 && $p <= 47) { $bg = $p - 40 }
          elsif ($p >= 100 && $p <= 107) { $bg = sprintf("%X", $p - 92) }
        }
      } elsif (s/^\e\[[0-9;?]*[A-Za-z]//) {
      } else { s/^.//s; $out .= $bg }
    }
    print "$out\n";'
}

# Fails when a block or quadrant fragment stands next to a letter or digit on the screen.
no_fragments_beside_text() {
  if LC_ALL=C.UTF-8 grep -nE '[[:alnum:]][▖▗▘▝▚▞▙▛▜▟▌▐▀▄█]|[▖▗▘▝▚▞▙▛▜▟▌▐▀▄█][[:alnum:]]' "$work/screen"; then
    fail "$1: a block fragment beside text"
  fi
}

# The 1-based screen row holding TEXT (the first one).
row_of() { grep -nF -- "$2" "$work/screen.$1" | head -1 | cut -d: -f1; }

# Checks that the rows given (1-based, with columns FROM-TO) have background COLOUR there, within
# 10 s (the program may still be drawing on a busy machine).
rows_have_background() {
  local name=$1 colour=$2 from=$3 to=$4 problem=""
  shift 4
  for _ in $(seq 40); do
    backgrounds "$name" >"$work/bg"
    problem=""
    for row in "$@"; do
      local cells
      cells=$(sed -n "${row}p" "$work/bg" | cut -c"$from-$to")
      [ "$cells" = "$(printf "%$((to - from + 1))s" | tr ' ' "$colour")" ] ||
        problem="row $row, columns $from-$to, has backgrounds $cells, not all $colour"
    done
    [ -n "$problem" ] || return 0
    sleep 0.25
  done
  fail "$name: $problem"
}

# Waits (up to 20 s) until the standard error of session NAME holds TEXT; true when it does.
stderr_says() {
  for _ in $(seq 200); do
    grep -qF -- "$2" "$work/status.$1.stderr" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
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
no_fragments_beside_text "the main screen"
cp "$work/screen" "$work/screen.flash"
fileRow=$(row_of flash "▐ File ")
# The main menu's bar (dark grey, 8) on the row of "File" only; the panel (light blue, C) around.
rows_have_background flash 8 3 22 "$fileRow"
rows_have_background flash C 3 22 $((fileRow - 1)) $((fileRow + 1))

# The Module menu: every row of the page after Home and PgDn (twelve modules) and End (the last
# eleven and the empty slot); the bar on the first module's row after Home, on the slot after End.
keys flash Down Down Down Down Enter
expect flash "ID Size  VenID DevID BrandName" "[F2] Save Module [F3] Extract Module"
for key in Home PgDn End; do
  keys flash "$key"
  wanted=12
  [ "$key" = End ] && wanted=11
  for _ in $(seq 40); do
    sleep 0.25
    expect flash "ID Size  VenID DevID BrandName"
    rows=$(LC_ALL=C.UTF-8 grep -cE '^▐ .*  [01]  [0-9]{3} +[0-9A-F]{2,4} ' "$work/screen" || true)
    [ "$rows" != "$wanted" ] || break
  done
  [ "$rows" = "$wanted" ] || fail "the Module menu after $key shows $rows module rows, not $wanted"
  no_fragments_beside_text "the Module menu after $key"
  cp "$work/screen" "$work/screen.flash"
  first=$(LC_ALL=C.UTF-8 grep -nE '^▐ .*  [01]  [0-9]{3} +[0-9A-F]{2,4} ' "$work/screen" | head -1 | cut -d: -f1)
  case $key in
    Home) rows_have_background flash 8 29 76 "$first"
      rows_have_background flash C 29 76 $(seq $((first + 1)) $((first + 11))) ;;
    End) rows_have_background flash C 29 76 $(seq "$first" $((first + 10)))
      rows_have_background flash 8 29 76 $((first + 11)) ;;
  esac
done
keys flash Escape
expect flash "To handle flash part/chipset module"
keys flash Up Up Up Up
expect flash "Input BIOS file name to load or save"

keys flash C-c  # ignored in the menus as everywhere in the run
expect flash "Flash Utility" "Input BIOS file name to load or save"
[ ! -e "$work/status.flash" ] || fail "Ctrl-C ended the run"

# File, Load: the question, the update, the pass box.
keys flash Enter
expect flash "Select item" "SAMPLE.ROM_"
keys flash Enter
expect flash "Are you sure to flash the BIOS ?" "File  Size: 256 Kb"
# Enter answers the question and a second one, typed while the part is written, is dropped: the
# result stays until a key is pressed after it is shown.
keys flash Enter Enter
expect flash "BIOS Update Completed -Pass" "Press any key to continue..."
sleep 1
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

# The same menus on 80x30 and on 80x24 (each on a machine of its own): the small terminal is
# told what it needs before the first frame, and shows every word the full one shows, the help
# lines and the info panel included.
words() { LC_ALL=C.UTF-8 tr -s ' ▖▗▘▝▚▞▙▛▜▟▌▐▀▄█■□●○▲▼' '\n' <"$1" | grep -E '[[:alnum:]]' | sort -u; }
for size in 30 24; do
  mkdir -p "$work/state$size"
  ROWS_OF_SESSION=$size STATE_OF_SESSION="$work/state$size" start "rows$size" SAMPLE.ROM /-G
done
step=0
# The main screen, then each of Flag, Part List, Chipset List and Module as a preview and as a
# menu, and the Module menu's last page.
for keysOfStep in "" "Down" "Enter" "Escape Down" "Enter" "Escape Down" "Enter" "Escape Down" \
  "Enter" "End"; do
  step=$((step + 1))
  for size in 30 24; do
    # shellcheck disable=SC2086
    [ -z "$keysOfStep" ] || keys "rows$size" $keysOfStep
  done
  # The two programs may take their keys at different moments on a busy machine: the screens
  # are compared until they agree, for up to 20 s.
  for _ in $(seq 40); do
    sleep 0.5
    for size in 30 24; do
      expect "rows$size" "Help/Message"
      cp "$work/screen" "$work/screen.rows$size.$step"
    done
    missing=$(comm -23 <(words "$work/screen.rows30.$step") <(words "$work/screen.rows24.$step"))
    [ -n "$missing" ] || break
  done
  [ -z "$missing" ] || {
    cp "$work/screen.rows24.$step" "$work/screen"
    fail "step $step ($keysOfStep): the 80x24 terminal does not show: $missing"
  }
  for size in 30 24; do
    cp "$work/screen.rows$size.$step" "$work/screen"
    no_fragments_beside_text "step $step ($keysOfStep) at 80x$size"
  done
done
for size in 30 24; do keys "rows$size" Escape M-x; done
for size in 30 24; do
  status=$(ended "rows$size")
  [ "$status" = 0 ] || fail "Alt-X on the 80x$size terminal ended with status $status"
done
stderr_says rows24 "the terminal has 80x24 characters and the screen needs 80x30" ||
  fail "the 80x24 terminal was not told what the screen needs"
! grep -qF "screen needs" "$work/status.rows30.stderr" || fail "the 80x30 terminal was told it is small"

# A stale DISPLAY (no server behind it): one line says there is no window, the menus come up in
# the terminal, and SIGTERM at the key wait ends the run through its exit path.
DISPLAY_OF_SESSION=:99 start stale
expect stale "Flash Utility" "Input BIOS file name to load or save"
pane=$(tmux -L "$socket" display -p -t stale '#{pane_pid}')
program=$(pgrep -P "$pane" -x vortline | head -1)
[ -n "$program" ] || fail "the program of the stale-display session was not found"
kill -TERM "$program"
status=$(ended stale)
[ "$status" = 143 ] || fail "SIGTERM in the menus of the stale-display run ended it with status $status"
# (A build without the window display says that instead.)
{ grep -qF "vortline: no window: this program is built without the window display" \
    "$work/status.stale.stderr" ||
  stderr_says stale "vortline: no window: no display answers at DISPLAY=:99"; } ||
  fail "the stale DISPLAY was not reported: $(cat "$work/status.stale.stderr")"

# A terminal of 60x20: the screen's left part; grown to 80x30 (SIGWINCH wakes the key wait), the
# whole screen.
COLUMNS_OF_SESSION=60 ROWS_OF_SESSION=20 start small
expect small "Flash Utility" "Chipset List"
tmux -L "$socket" resize-window -t small -x 80 -y 30
expect small "Flash Utility" "Help/Message" "Chipset: Intel" "Input BIOS file name to load or save"
keys small M-x
status=$(ended small)
[ "$status" = 0 ] || fail "Alt-X on the grown terminal ended with status $status"
echo "passed: the menus, bars, Module menu pages, the update and the pass box in tmux; Ctrl-C ignored; lost terminal status $lostStatus; 80x24 shows every word of 80x30; a stale DISPLAY falls back to the terminal; a small terminal redrawn when it grew"
