; Bright(W) BM29F040_V1: 512 KB, boot block 64 KB, NVRAM 64 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Bright(W)", "BM29F040_V1", 0xAD, 0x40, 512, 64, 64, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x80000
%define ERASE_LIMIT_MS 16000       ; sector erase: 8 s at most
%define POLL_AT_BASE
FAMILY_J2

ERASE_LIST erase_main, 0x00000, 0x10000, 6
ERASE_LIST erase_nvram, 0x60000, 0x10000, 1
ERASE_LIST erase_boot, 0x70000, 0x10000, 1

MODULE_END
