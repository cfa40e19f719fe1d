; AMD host bridges, with a VIA 686 or an AMD-766 south bridge. On the AMD-766 the ROM decode is
; opened completely and the processor's fixed-range MTRRs are told to send reads and writes of
; the legacy ranges to the bus instead of DRAM while the write path is open; the values before
; are kept in the module scratch area and written back on closing.
%include "chipset.inc"

CHIPSET_MODULE "AMD", "1022", 0x1022, 0x700E, 0x1106, 0x0686

WRITE_PATH_CONTROL

; A VIA south bridge keeps power management in device 7 function 4, the AMD-766 in function 3.
pm_base:
  call sb_query
  cmp cx, 0x1106
  mov ebx, PCI_CFG(0, 7, 4, VIA_PM_BASE)
  je .read
  mov ebx, PCI_CFG(0, 7, 3, AMD766_PM_BASE)
.read:
  jmp read_io_base

; ZF = 1 when the south bridge is the VIA 686.
via_686:
  call sb_query
  cmp dx, 0x0686
  ret

path_open:
  call via_686
  jnz .amd
  SB_OR VIA_ROM_DECODE, VIA_ROM_DECODE_TOP
  SB_OR VIA_ISA_CTL, VIA_ROM_WRITE
  ret
.amd:
  SB_OR VIA_ROM_DECODE, AMD766_DECODE_ALL
  SB_OR VIA_ISA_CTL, VIA_ROM_WRITE
  SERVICE GetScratchArea
  mov ecx, MTRR_FIX_FIRST
.mtrr:
  rdmsr
  mov [edi], eax
  mov [edi + 4], edx
  and eax, ~(MTRR_RDMEM_WRMEM * 0x01010101)
  and edx, ~(MTRR_RDMEM_WRMEM * 0x01010101)
  wrmsr
  add edi, 8
  inc ecx
  cmp ecx, MTRR_FIX_FIRST + MTRR_FIX_COUNT
  jb .mtrr
  ret

path_close:
  call via_686
  jnz .amd
  SB_AND VIA_ROM_DECODE, ~VIA_ROM_DECODE_TOP & 0xFF
  SB_AND VIA_ISA_CTL, ~VIA_ROM_WRITE & 0xFF
  ret
.amd:
  SB_SET VIA_ROM_DECODE, AMD766_DECODE_CLOSED
  SB_AND VIA_ISA_CTL, ~VIA_ROM_WRITE & 0xFF
  SERVICE GetScratchArea
  mov ecx, MTRR_FIX_FIRST
.mtrr:
  mov eax, [edi]
  mov edx, [edi + 4]
  wrmsr
  add edi, 8
  inc ecx
  cmp ecx, MTRR_FIX_FIRST + MTRR_FIX_COUNT
  jb .mtrr
  ret

; Argument 1 is treated like the finishing call.
BOARD_CONTROL board_reset, board_finish, board_finish

board_reset:
  SB_OR VIA_RESET_CTL, 0x01
  ret

CHIPSET_HELPERS
PM_HELPERS
MODULE_END
