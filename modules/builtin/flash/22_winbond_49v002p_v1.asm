; Winbond 49V002P_V1: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "49V002P_V1", 0xDA, 0xB0, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 2000        ; sector erase: 1 s at most
%define CHIP_ERASE_LIMIT_MS 2000   ; chip erase: 1 s at most
%define SECTOR_SETTLE 100
%define PROGRAM_UNTIL_EQUAL
%define BEFORE_CHIP_ERASE call chip_unprotect
FAMILY_E

chip_unprotect:
  PREFIX_FF_20
  DELAY_TIMES DELAY_20MS, 10
  ret

; Every sector under the main area and the NVRAM block (0x00000 to 0x3BFFF).
ERASE_LIST erase_main, 0x00000, 0x10000, 4, 0x38000, 0x2000, 2

MODULE_END
