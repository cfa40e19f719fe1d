; SST 49LF002A_2: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "SST", "49LF002A_2", 0xBF, 0x57, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define ERASE_LIMIT_MS 50          ; sector and block erase: 25 ms at most
%define PROGRESS_TOTAL 0x40000
%define UPDATE_PRELUDE call unlock_blocks
FAMILY_H

; Every 16 KB block of the part has its own lock register, so the registers are cleared every
; 16 KB over the whole register window (the window's registers outside the part go nowhere).
unlock_blocks:
  CLEAR_LOCK_REGISTERS 0, 64, 0x4000
  ret

ERASE_LIST erase_main, 0x00000, 0x1000, 58
ERASE_LIST erase_nvram, 0x3A000, 0x1000, 2
ERASE_LIST erase_boot, 0x3C000, 0x1000, 4

MODULE_END
