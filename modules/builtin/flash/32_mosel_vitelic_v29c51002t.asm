; MOSEL VITELIC V29C51002T: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "MOSEL VITELIC", "V29C51002T", 0x40, 0x02, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 40          ; sector erase: 20 ms at most
FAMILY_J4

ERASE_LIST erase_main, 0x00000, 0x200, 464
ERASE_LIST erase_nvram, 0x3A000, 0x200, 16
ERASE_LIST erase_boot, 0x3C000, 0x200, 32

MODULE_END
