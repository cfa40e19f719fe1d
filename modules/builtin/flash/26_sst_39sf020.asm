; SST 39SF020: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "SST", "39SF020", 0xBF, 0xB6, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 50          ; sector erase: 25 ms at most
FAMILY_J4

ERASE_LIST erase_main, 0x00000, 0x1000, 58
ERASE_LIST erase_nvram, 0x3A000, 0x1000, 2
ERASE_LIST erase_boot, 0x3C000, 0x1000, 4

MODULE_END
