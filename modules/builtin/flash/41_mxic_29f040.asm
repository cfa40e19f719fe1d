; MXIC 29F040: 512 KB, boot block 64 KB, NVRAM 64 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "MXIC", "29F040", 0xC2, 0xA4, 512, 64, 64, 5

%define COMMAND_SET 0x555
%define PROGRESS_TOTAL 0x80000
%define ERASE_LIMIT_MS 16000       ; sector erase: 8 s at most
%define POLL_DQ5
%define DATA_DELAY
FAMILY_J2

ERASE_LIST erase_main, 0x00000, 0x10000, 6
ERASE_LIST erase_nvram, 0x60000, 0x10000, 1
ERASE_LIST erase_boot, 0x70000, 0x10000, 1

MODULE_END
