; SST 49LF004A (3M): 384 KB, boot block 64 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "SST", "49LF004A (3M)", 0xBF, 0x60, 384, 64, 8, 5

%define COMMAND_SET 0x5555
%define ERASE_LIMIT_MS 50          ; sector and block erase: 25 ms at most
%define PROGRESS_TOTAL 0x80000
%define FULL_CHECKS
%define UPDATE_PRELUDE call unlock_blocks
FAMILY_H

unlock_blocks:
  CLEAR_LOCK_REGISTERS 0, 16, 0x10000
  ret

ERASE_LIST erase_main, 0x00000, 0x1000 | UNIT_FULL_CHECK, 78
ERASE_LIST erase_nvram, 0x4E000, 0x1000 | UNIT_FULL_CHECK, 2
ERASE_LIST erase_boot, 0x50000, 0x1000 | UNIT_FULL_CHECK, 16

MODULE_END
