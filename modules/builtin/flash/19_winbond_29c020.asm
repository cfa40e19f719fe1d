; Winbond 29C020: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "29C020", 0xDA, 0x45, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define PAGE_SIZE 128
%define ID_8060
%define WINBOND_BRACKET
; B + 0x3FFFF is this part's last byte: a write there would complete a boot-block lockout.
%define BRACKET_CLOSE_BY_RESET
FAMILY_P 2

MODULE_END
