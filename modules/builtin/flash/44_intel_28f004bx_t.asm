; Intel 28F004BX-T: 512 KB, boot block 16 KB, NVRAM 8 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "Intel", "28F004BX-T", 0x89, 0x78, 512, 16, 8, 12

%define PROGRESS_TOTAL 0x80000
%define ERASE_LIMIT_MS 14000       ; block erase: 7 s at most
FAMILY_S

ERASE_LIST erase_main, 0x00000, 0x20000, 4, 0x78000, 0x2000, 1
ERASE_LIST erase_nvram, 0x7A000, 0x2000, 1
ERASE_LIST erase_boot, 0x7C000, 0x4000, 1

MODULE_END
