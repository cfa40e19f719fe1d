; VIA chipsets: the VT82C586/596/686 ISA bridges (ROM write enable in bit 0, power management
; in function 3 or 4) and the later VT8231/8233 family (bit 4, power management in function 0).
%include "chipset.inc"

CHIPSET_MODULE "VIA", "1106", 0x1106, 0x0691, 0x1106, 0x0586

WRITE_PATH_CONTROL

; ZF = 1 for the classic bridges: the 686, or any south bridge at bus 0 device 7 function 0.
; Leaves EBX = the south bridge's address and DX its device ID.
classic_bridge:
  call sb_query
  cmp dx, 0x0686
  je .done
  cmp ebx, PCI_CFG(0, 7, 0, 0)
.done:
  ret

pm_base:
  call classic_bridge
  jnz .function0
  and ebx, ~0x700
  cmp dx, VIA_PM_FUNCTION_FROM
  ja .function4
  or ebx, (3 << 8) | VIA_PM_BASE
  jmp read_io_base
.function4:
  or ebx, (4 << 8) | VIA_PM_BASE
  jmp read_io_base
.function0:
  mov bl, VT8233_PM_BASE
  jmp read_io_base

path_open:
  call classic_bridge
  jnz .later
  SB_OR VIA_ROM_DECODE, VIA_ROM_DECODE_TOP
  SB_OR VIA_ISA_CTL, VIA_ROM_WRITE
  ret
.later:
  SB_OR VIA_ROM_DECODE, VIA_ROM_DECODE_TOP
  SB_OR VIA_ISA_CTL, VT8233_ROM_WRITE
  ret

path_close:
  call classic_bridge
  jnz .later
  SB_AND VIA_ROM_DECODE, ~VIA_ROM_DECODE_TOP & 0xFF
  SB_AND VIA_ISA_CTL, ~VIA_ROM_WRITE & 0xFF
  ret
.later:
  SB_AND VIA_ROM_DECODE, ~VIA_ROM_DECODE_TOP & 0xFF
  SB_AND VIA_ISA_CTL, ~VT8233_ROM_WRITE & 0xFF
  ret

BOARD_CONTROL board_reset, board_nothing, board_finish

board_reset:
  call classic_bridge
  jnz .later
  SB_OR VIA_RESET_CTL, 0x01
  ret
.later:
  SB_OR VT8233_RESET_CTL, 0x01
  ret

CHIPSET_HELPERS
PM_HELPERS
MODULE_END
