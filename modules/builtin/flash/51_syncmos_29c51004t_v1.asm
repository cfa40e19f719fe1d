; SyncMOS 29C51004T_V1: 512 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "SyncMOS", "29C51004T_V1", 0x42, 0x03, 512, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x80000
%define ERASE_LIMIT_MS 40          ; sector erase: 20 ms at most
%define RESET_SINGLE
%define CHECK_REGION_START
FAMILY_J4

ERASE_LIST erase_main, 0x00000, 0x400, 488
ERASE_LIST erase_nvram, 0x7A000, 0x400, 8
ERASE_LIST erase_boot, 0x7C000, 0x400, 16

MODULE_END
