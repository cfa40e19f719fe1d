; SST 39SF010: 128 KB, boot block 8 KB, NVRAM 4 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "SST", "39SF010", 0xBF, 0xB5, 128, 8, 4, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x20000
%define ERASE_LIMIT_MS 50          ; sector erase: 25 ms at most
FAMILY_J4

ERASE_LIST erase_main, 0x00000, 0x1000, 29
ERASE_LIST erase_nvram, 0x1D000, 0x1000, 1
ERASE_LIST erase_boot, 0x1E000, 0x1000, 2

MODULE_END
