; MXIC 28F2000PPC: 256 KB, boot block 16 KB, NVRAM 16 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "MXIC", "28F2000PPC", 0xC2, 0x2A, 256, 16, 16, 12

%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 20000       ; per block: 10 s at most
FAMILY_Q

ERASE_LIST erase_main, 0x0000, 0x1000, 4, 0x4000, 0x4000, 13
ERASE_LIST erase_nvram, 0x38000, 0x4000, 1
ERASE_LIST erase_boot, 0x3C000, 0x1000, 4

MODULE_END
