; Intel 28F001BX-T: 128 KB, boot block 8 KB, NVRAM 4 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "Intel", "28F001BX-T", 0x89, 0x94, 128, 8, 4, 12

%define PROGRESS_TOTAL 0x20000
%define ERASE_LIMIT_MS 14000       ; block erase: 7 s at most
FAMILY_S

ERASE_LIST erase_main, 0x00000, 0x1C000, 2
ERASE_LIST erase_nvram, 0x1D000, 0x1000, 1
ERASE_LIST erase_boot, 0x1E000, 0x2000, 1

MODULE_END
