; EON 29F002T/NT: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "EON", "29F002T/NT", 0x1C, 0x92, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 16000       ; sector erase: 8 s at most
%define ID_7F
FAMILY_J1

ERASE_LIST erase_main, 0x00000, 0x10000, 4, 0x38000, 0x2000, 1
ERASE_LIST erase_nvram, 0x3A000, 0x2000, 1
ERASE_LIST erase_boot, 0x3C000, 0x4000, 1

MODULE_END
