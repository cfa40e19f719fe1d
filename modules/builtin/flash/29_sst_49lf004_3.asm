; SST 49LF004_3: 512 KB, boot block 64 KB, NVRAM 64 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "SST", "49LF004_3", 0xBF, 0x58, 512, 64, 64, 5

%define COMMAND_SET 0x5555
%define ERASE_LIMIT_MS 50          ; sector and block erase: 25 ms at most
%define PROGRESS_TOTAL 0x80000
FAMILY_H

ERASE_LIST erase_main, 0x00000, 0x10000 | UNIT_BLOCK, 6
ERASE_LIST erase_nvram, 0x60000, 0x10000 | UNIT_BLOCK, 1
ERASE_LIST erase_boot, 0x78000, 0x1000 | UNIT_FULL_CHECK, 8, 0x70000, 0x10000 | UNIT_BLOCK, 1

MODULE_END
