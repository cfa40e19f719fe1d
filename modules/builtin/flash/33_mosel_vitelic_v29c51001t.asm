; MOSEL VITELIC V29C51001T: 128 KB, boot block 8 KB, NVRAM 4 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "MOSEL VITELIC", "V29C51001T", 0x40, 0x01, 128, 8, 4, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x20000
%define ERASE_LIMIT_MS 40          ; sector erase: 20 ms at most
FAMILY_J4

ERASE_LIST erase_main, 0x00000, 0x200, 232
ERASE_LIST erase_nvram, 0x1D000, 0x200, 8
ERASE_LIST erase_boot, 0x1E000, 0x200, 16

MODULE_END
