; Winbond 49V002F_V1: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "Winbond", "49V002F_V1", 0xDA, 0x32, 256, 16, 8, 5

%define COMMAND_SET 0x5555
%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 2000        ; sector erase: 1 s at most
%define BEFORE_ERASE call boot_unprotect
FAMILY_J2

; Before the boot block is erased: in ID mode, bit 0 of B + 2 set means the boot block is
; locked out, and the unlock sequence with 10 x Delay(6) follows; then read mode, without delay.
boot_unprotect:
  cmp al, FlashBootBlock
  jne .done
  push eax
  push ecx
  call id_mode
  test byte [ebx + 2], 1
  jz .unlocked
  PREFIX_FF_20
  DELAY_TIMES DELAY_20MS, 10
.unlocked:
  mov al, JEDEC_RESET
  call jedec_cmd
  pop ecx
  pop eax
.done:
  ret

ERASE_LIST erase_main, 0x00000, 0x10000, 4, 0x38000, 0x2000, 1
ERASE_LIST erase_nvram, 0x3A000, 0x2000, 1
ERASE_LIST erase_boot, 0x3C000, 0x4000, 1

MODULE_END
