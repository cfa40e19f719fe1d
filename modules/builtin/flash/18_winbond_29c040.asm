; Winbond 29C040: 512 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "29C040", 0xDA, 0x46, 512, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x80000
%define PAGE_SIZE 256
%define ID_8060
%define WINBOND_BRACKET
%define MAIN_IN_ONE_PIECE
FAMILY_P 1

MODULE_END
