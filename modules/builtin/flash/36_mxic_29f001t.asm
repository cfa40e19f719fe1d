; MXIC 29F001T: 128 KB, boot block 8 KB, NVRAM 4 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "MXIC", "29F001T", 0xC2, 0x18, 128, 8, 4, 5

%define COMMAND_SET 0x555
%define PROGRESS_TOTAL 0x20000
%define ERASE_LIMIT_MS 16000       ; sector erase: 8 s at most
FAMILY_J1

ERASE_LIST erase_main, 0x00000, 0x10000, 1, 0x10000, 0x8000, 1, 0x18000, 0x2000, 2, 0x1C000, 0x1000, 1
ERASE_LIST erase_nvram, 0x1D000, 0x1000, 1
ERASE_LIST erase_boot, 0x1E000, 0x2000, 1

MODULE_END
