; Intel N82802AC_1: 1024 KB, boot block 64 KB, NVRAM 64 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "Intel", "N82802AC_1", 0x89, 0xAC, 1024, 64, 64, 12

%define PROGRESS_TOTAL 0x100000
%define ERASE_LIMIT_MS 10000       ; block erase: 5 s at most
%define FWH_PAUSES
%define BOOT_ERASE_STATUS UPDATE_BOOT_BLOCK_LOCKED
FAMILY_S

ERASE_LIST erase_main, 0x00000, 0x10000, 14
ERASE_LIST erase_nvram, 0xE0000, 0x10000, 1
ERASE_LIST erase_boot, 0xF0000, 0x10000, 1

MODULE_END
