; ServerWorks (RCC) CNB30LE with the OSB4: ROM write enable and decode in I/O ports 0xC06 and
; 0xC6F, reset through the reset control register. No power-management handling.
%include "chipset.inc"

CHIPSET_MODULE "RCC", "CNB30LE/OSB4", 0x1166, 0x0009, 0x1166, 0x0200

entryA:
  cmp esi, WRITE_PATH_CLOSE
  ja .done
  je .close
  mov dx, OSB4_ROM_CTL
  in al, dx
  or al, OSB4_ROM_WE
  out dx, al
  mov dx, OSB4_ROM_DECODE
  in al, dx
  or al, OSB4_ROM_EXT
  out dx, al
  jmp .done
.close:
  mov dx, OSB4_ROM_CTL
  in al, dx
  and al, ~OSB4_ROM_WE & 0xFF
  out dx, al
  mov dx, OSB4_ROM_DECODE
  in al, dx
  and al, ~OSB4_ROM_EXT & 0xFF
  out dx, al
.done:
  xor eax, eax
  ret

BOARD_CONTROL board_reset

; Reset control with the CPU reset off, then on, again and again until the board resets.
board_reset:
  mov dx, RST_CNT
  in al, dx
  and al, 0x0A
  or al, 0xFB
  out dx, al
  PAUSE
  or al, RST_CNT_RST_CPU
.again:
  out dx, al
  jmp .again

MODULE_END
