; ATMEL 49F002T: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "ATMEL", "49F002T", 0x1F, 0x08, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 20000       ; sector erase: 10 s at most
%define CHIP_ERASE_LIMIT_MS 20000  ; chip erase: 10 s at most
%define SLOW_ID
%define ID_RETRY
%define SLOW_RESET
FAMILY_E

; The two main blocks, then the two 8 KB parameter blocks that hold the end of the main area
; and the NVRAM block.
ERASE_LIST erase_main, 0x20000, 0, 1, 0x00000, 0, 1, 0x38000, 0x2000, 2

MODULE_END
