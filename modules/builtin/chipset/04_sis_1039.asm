; SiS chipsets with the SiS 008 south bridge: the 5591/530/620 generation and the later
; 540/630/730 generation, whose flash chip select also runs through the Super I/O.
%include "chipset.inc"

CHIPSET_MODULE "SiS", "1039", 0x1039, 0x0730, 0x1039, 0x0008

WRITE_PATH_CONTROL

; ZF = 1 for the older generation, told by the host bridge.
older_generation:
  call nb_query
  cmp dx, 0x5591
  je .done
  cmp dx, 0x0530
  je .done
  cmp dx, 0x0620
.done:
  ret

pm_base:
  call sb_query
  push ebx
  call older_generation
  pop ebx
  mov bl, SIS_530_PM_BASE
  je .read
  mov bl, SIS_730_PM_BASE
.read:
  jmp read_io_base

path_open:
  call older_generation
  jnz .later
  SB_OR SIS_BIOS_CTL, SIS_530_DECODE
  SB_MODIFY SIS_ROM_WE, ~SIS_530_WP & 0xFF, SIS_530_WE
  ret
.later:
  call superio_rom_select
  SB_OR SIS_BIOS_CTL, SIS_730_DECODE
  SB_MODIFY SIS_ROM_WE, ~SIS_730_WP & 0xFF, SIS_730_WE
  ret

path_close:
  call older_generation
  jnz .later
  SB_AND SIS_BIOS_CTL, SIS_530_DECODE_KEEP
  SB_MODIFY SIS_ROM_WE, ~SIS_530_WE & 0xFF, SIS_530_WP
  ret
.later:
  call superio_rom_select
  SB_AND SIS_BIOS_CTL, SIS_730_DECODE_KEEP
  SB_AND SIS_ROM_WE, ~(SIS_730_WE | SIS_730_WP) & 0xFF
  ret

; Sets the ROM chip-select bit of the Super I/O's CR24 (the same for opening and closing).
superio_rom_select:
  mov dx, SIO_INDEX
  mov al, SIO_ENTER_KEY
  out dx, al
  PAUSE
  out dx, al
  PAUSE
  mov al, SIO_CR24
  out dx, al
  PAUSE
  inc dx
  in al, dx
  PAUSE
  and al, ~SIO_CR24_ROM & 0xFF
  or al, SIO_CR24_ROM
  out dx, al
  PAUSE
  dec dx
  mov al, SIO_EXIT_KEY
  out dx, al
  ret

BOARD_CONTROL board_reset, board_nothing, board_finish

board_reset:
  call older_generation
  jnz .later
  SB_SET SIS_530_RESET, SIS_530_RESET_VALUE
  ret
.later:
  SB_SET SIS_730_RESET, SIS_730_RESET_VALUE
  ret

CHIPSET_HELPERS
PM_HELPERS
MODULE_END
