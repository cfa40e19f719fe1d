; Intel chipsets: PIIX-family south bridges (X-bus chip select) and ICH-family LPC bridges with
; a firmware hub (BIOS control, firmware-hub decode and the hub's block-lock registers).
%include "chipset.inc"

CHIPSET_MODULE "Intel", "8086", 0x8086, 0x1250, 0x8086, 0x7000

WRITE_PATH_CONTROL

; ZF = 1 when the south bridge is PIIX-family (PIIX, PIIX3, ICH0's 0x2001, PIIX4E 0x7110).
piix_family:
  call sb_query
  cmp dx, 0x122E
  je .done
  cmp dx, 0x7000
  je .done
  cmp dx, 0x2001
  je .done
  cmp dx, 0x7110
.done:
  ret

; PIIX family: function 3 of device 7; otherwise the LPC bridge at device 31.
pm_base:
  call piix_family
  mov ebx, PCI_CFG(0, 7, 3, PIIX4_PMBA)
  jz .read
  mov ebx, PCI_CFG(0, 31, 0, ICH_PMBASE)
.read:
  jmp read_io_base

path_open:
  call piix_family
  jnz .hub
  SB_OR XBCS, XBCS_OPEN
  ret
.hub:
  SB_OR BIOS_CNTL, BIOS_CNTL_BIOSWE
  SB_OR FWH_DEC_EN1, FWH_F8_F0_EN
  mov al, FWH_UNLOCKED
  jmp set_hub_locks

; The hub's blocks are locked again while the write path is still open: once BIOS writes are
; disabled and the decode is off, writes to the lock registers no longer reach the hub.
path_close:
  call piix_family
  jnz .hub
  SB_AND XBCS, ~XBCS_OPEN & 0xFF
  ret
.hub:
  mov al, FWH_WRITE_LOCK
  call set_hub_locks
  SB_AND BIOS_CNTL, ~BIOS_CNTL_BIOSWE & 0xFF
  SB_AND FWH_DEC_EN1, ~FWH_F8_F0_EN & 0xFF
  ret

; Writes AL to the block-lock registers of the 16 firmware-hub blocks.
set_hub_locks:
  SERVICE GetLockRegisterAddress
  mov ecx, FWH_LOCK_BLOCKS
.next:
  mov [edi], al
  add edi, FWH_BLOCK_STRIDE
  loop .next
  ret

BOARD_CONTROL board_reset, board_nothing, board_finish

; Hard reset through the reset control register: select it, then pulse the CPU reset.
board_reset:
  mov dx, RST_CNT
  mov al, RST_CNT_SYS_RST
  out dx, al
  PAUSE
  mov al, RST_CNT_SYS_RST | RST_CNT_RST_CPU
  out dx, al
  ret

CHIPSET_HELPERS
PM_HELPERS
MODULE_END
