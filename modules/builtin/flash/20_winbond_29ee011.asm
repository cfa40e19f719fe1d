; Winbond 29EE011: 128 KB, boot block 8 KB, NVRAM 4 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "29EE011", 0xDA, 0xC1, 128, 8, 4, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x20000
%define PAGE_SIZE 128
%define ID_8060
FAMILY_P 1

MODULE_END
