; Winbond 49F002U: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "49F002U", 0xDA, 0x0B, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define SLOW_ID
%define ID_RETRY
%define POLL_COUNT 131072
%define UPDATE_PRELUDE call protection_off
FAMILY_J3

protection_off:
  PROTECTION_OFF
  DELAY_TIMES DELAY_20MS, 20
  ret

ERASE_LIST erase_main, 0x00000, 0x20000, 2, 0x38000, 0x2000, 1
ERASE_LIST erase_nvram, 0x3A000, 0x2000, 1
ERASE_LIST erase_boot, 0x3C000, 0x4000, 1

MODULE_END
