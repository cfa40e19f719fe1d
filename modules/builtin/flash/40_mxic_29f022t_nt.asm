; MXIC 29F022T/NT: 256 KB, boot block 16 KB, NVRAM 8 KB, 5 V.
%include "flash.inc"

FLASH_MODULE "MXIC", "29F022T/NT", 0xC2, 0x36, 256, 16, 8, 5

%define COMMAND_SET 0x555
%define PROGRESS_TOTAL 0x40000
%define ERASE_LIMIT_MS 16000       ; sector erase: 8 s at most
%define UPDATE_PRELUDE call unprotect_before
%define UPDATE_POSTLUDE call unprotect_after
FAMILY_J1

; Before the update: the protection-off prefix, then a byte to B + 0x240, poll, read mode;
; after it the same with B + 0x200. The byte written is 0: any value will do, as long as it is
; not an erase command.
unprotect_before:
  mov edi, 0x240
  jmp unprotect
unprotect_after:
  mov edi, 0x200
unprotect:
  add edi, ebx
  call jedec_prefix
  mov byte [edi], 0
  mov ecx, US_LIMIT(PROGRAM_LIMIT_US)
  call poll
  jmp read_mode

ERASE_LIST erase_main, 0x00000, 0x10000, 4, 0x38000, 0x2000, 1
ERASE_LIST erase_nvram, 0x3A000, 0x2000, 1
ERASE_LIST erase_boot, 0x3C000, 0x4000, 1

MODULE_END
