; ALi M1541/M1533: ROM write enable and decode in the M1533's register 0x47; power management
; in the PMU at device 3.
%include "chipset.inc"

CHIPSET_MODULE "ALi", "10B9", 0x10B9, 0x1541, 0x10B9, 0x1533

WRITE_PATH_CONTROL

pm_base:
  mov ebx, PCI_CFG(0, 3, 0, 0x10)
  jmp read_io_base

path_open:
  SB_OR ALI_ROM_CTL, ALI_ROM_OPEN
  ret

path_close:
  SB_AND ALI_ROM_CTL, ALI_ROM_CLOSE_KEEP
  ret

BOARD_CONTROL board_reset, board_nothing, board_finish

; Let the keyboard controller's reset reach the processor, then pulse it.
board_reset:
  SB_OR ALI_RESET_CTL, ALI_KBC_RESET
  mov al, KBC_PULSE_RESET
  out KBC_COMMAND, al
  ret

CHIPSET_HELPERS
PM_HELPERS
MODULE_END
