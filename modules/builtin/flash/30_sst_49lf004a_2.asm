; SST 49LF004A_2: 512 KB, boot block 64 KB, NVRAM 64 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "SST", "49LF004A_2", 0xBF, 0x60, 512, 64, 64, 5

%define COMMAND_SET 0x5555
%define ERASE_LIMIT_MS 50          ; sector and block erase: 25 ms at most
%define PROGRESS_TOTAL 0x80000
%define UPDATE_PRELUDE call unlock_blocks
FAMILY_H

unlock_blocks:
  CLEAR_LOCK_REGISTERS 0, 16, 0x10000
  ret

ERASE_LIST erase_main, 0x00000, 0x1000, 96
ERASE_LIST erase_nvram, 0x60000, 0x1000, 16
ERASE_LIST erase_boot, 0x70000, 0x1000, 16

MODULE_END
