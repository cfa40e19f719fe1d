; Winbond 49V002P: 256 KB, boot block 32 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "49V002P", 0xDA, 0xB0, 256, 32, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 2000        ; sector erase: 1 s at most
%define CHIP_ERASE_LIMIT_MS 2000   ; chip erase: 1 s at most
%define SLOW_ID
%define SLOW_RESET
FAMILY_E

; Every sector under the main area and the NVRAM block (0x00000 to 0x37FFF): three 64 KB
; sectors and the 32 KB sector.
ERASE_LIST erase_main, 0x00000, 0x10000, 4

MODULE_END
