; Intel N82802AB_1: 512 KB, boot block 64 KB, NVRAM 64 KB, 12 V.
%include "flash.inc"

FLASH_MODULE "Intel", "N82802AB_1", 0x89, 0xAD, 512, 64, 64, 12

%define PROGRESS_TOTAL 0x80000
%define ERASE_LIMIT_MS 10000       ; block erase: 5 s at most
%define FWH_PAUSES
%define BOOT_ERASE_STATUS UPDATE_BOOT_BLOCK_LOCKED
FAMILY_S

ERASE_LIST erase_main, 0x00000, 0x10000, 6
ERASE_LIST erase_nvram, 0x60000, 0x10000, 1
ERASE_LIST erase_boot, 0x70000, 0x10000, 1

MODULE_END
