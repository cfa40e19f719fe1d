; MXIC 28F1000PPC: 128 KB, boot block 8 KB, NVRAM 4 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "MXIC", "28F1000PPC", 0xC2, 0x1A, 128, 8, 4, 12

%define PROGRESS_TOTAL 0x20000
%define ERASE_LIMIT_MS 20000       ; per block: 10 s at most
FAMILY_Q

ERASE_LIST erase_main, 0x0000, 0x4000, 8
ERASE_LIST erase_nvram, 0x1D000, 0x1000, 1
ERASE_LIST erase_boot, 0x1E000, 0x1000, 2

MODULE_END
