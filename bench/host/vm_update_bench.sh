#!/usr/bin/env bash
# The in-guest update time of the firmware flash (scripts/vm-test with VM_TEST_NORESET=1: the
# program flashing QEMU's SeaBIOS from inside the virtual PC, on the host machine), and the
# simulator's time for the same part and image (a simulated board with the same part holding
# the same ORIG.BIN, flashed with the same NEW.BIN). The simulated board is the one such a part
# sits on: a firmware hub (82802AB) on the ICH2's LPC bus, whose module path clears the hub's
# block locks (QEMU's flash has none, so there the PIIX3 path works), a 28F002BX-T on the PIIX3.
#
# usage: bench/host/vm_update_bench.sh BUILD_DIR        (VM_TEST_PART and VM_TEST_ACCEL apply)
set -euo pipefail
build=$(cd "${1:?usage: bench/host/vm_update_bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vortline-vm-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
part=${VM_TEST_PART:-28F002BX-T}
# QEMU's flash has no boot-block protection; the simulated board applies 12 V to RP# of a
# 28F..BX part, as the boards that let the boot block be flashed did.
board=intel-piix3 board_options=(--rp 12)
[ "$part" = 82802AB ] && board=intel-ich2 board_options=()

VM_TEST_NORESET=1 "$here/../../scripts/vm-test" "$build" "$work/vm" >"$work/vm.log" 2>&1 || {
  cat "$work/vm.log" >&2
  exit 1
}
grep '^vm-update:' "$work/vm.log"
accel=$(sed -n 's/^vm-test: accelerator: //p' "$work/vm.log")

# The same image and part on the simulator; its running BIOS is the image's last 64 KB, as the
# firmware's own shadow copy would be.
tail -c 65536 "$work/vm/ORIG.BIN" >"$work/bios.bin"
"$build/vortline-machine" create "$work/machine" --board "$board" --part "$part" "${board_options[@]}" \
  --rom "$work/vm/ORIG.BIN" --bios "$work/bios.bin" >/dev/null
start=$(date +%s.%N)
VORTLINE_MACHINE="$work/machine" VORTLINE_KEYS=Enter XDG_STATE_HOME="$work" \
  "$build/vortline" "$work/vm/NEW.BIN" /A >"$work/sim.log" 2>&1 </dev/null || {
  cat "$work/sim.log" >&2
  exit 1
}
end=$(date +%s.%N)
"$build/vortline-machine" rom "$work/machine" "$work/sim-flash.bin" >/dev/null
cmp -s "$work/sim-flash.bin" "$work/vm/NEW.BIN" || echo "vm-update: the simulated part differs from NEW.BIN" >&2
echo "vm-update: simulator ($board), same part ($part) and image, process start to exit:" \
  "$(awk "BEGIN { printf \"%.2f\", $end - $start }") s"
echo "vm-update: (the guest's time is the program's run inside QEMU under $accel, whose flash" \
  "completes every operation at once; the simulator keeps the part's datasheet timing on its" \
  "virtual clock)"
