; SGS-THOMSON M50FW040_2: 512 KB, boot block 64 KB, NVRAM 64 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "SGS-THOMSON", "M50FW040_2", 0x20, 0x2C, 512, 64, 64, 5

%define PROGRESS_TOTAL 0x80000
%define ERASE_LIMIT_MS 16000       ; block erase: 8 s at most
%define FWH_PAUSES
%define ERASE_PAUSES 65535 * 7
%define BOOT_ERASE_STATUS UPDATE_BOOT_BLOCK_LOCKED
%define UPDATE_PRELUDE call copy_top_lock
FAMILY_S

; The lock state of block 15 of the register window (the part's top block), shown on the POST
; port and given to blocks 8 to 15 (the part's eight blocks).
copy_top_lock:
  SERVICE GetLockRegisterAddress
  mov al, [edi + 15 * 0x10000]
  out POST_PORT, al
  add edi, 8 * 0x10000
  mov ecx, 8
.next:
  mov [edi], al
  add edi, 0x10000
  loop .next
  ret

ERASE_LIST erase_main, 0x00000, 0x10000, 6
ERASE_LIST erase_nvram, 0x60000, 0x10000, 1
ERASE_LIST erase_boot, 0x70000, 0x10000, 1

MODULE_END
