; MXIC 29F004T: 512 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "MXIC", "29F004T", 0xC2, 0x45, 512, 16, 8, 5

%define COMMAND_SET 0x555
%define PROGRESS_TOTAL 0x80000
%define ERASE_LIMIT_MS 16000       ; sector erase: 8 s at most
%define POLL_DQ5
%define DATA_DELAY
FAMILY_J2

; The main area covers the seven 64 KB sectors, the 32 KB sector at 0x70000 and the 8 KB
; sector at 0x78000 of the part's top-boot map.
ERASE_LIST erase_main, 0x00000, 0x10000, 7, 0x70000, 0x8000, 1, 0x78000, 0x2000, 1
ERASE_LIST erase_nvram, 0x7A000, 0x2000, 1
ERASE_LIST erase_boot, 0x7C000, 0x4000, 1

MODULE_END
