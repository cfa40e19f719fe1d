; A flash-part module written by hand, without a family skeleton: the SST39SF010A as its
; datasheet describes it. Every command is three unlock-and-command cycles at B + 0x5555 /
; B + 0x2AAA (B = the part's first byte); software ID entry 90 and exit F0; sector erase
; 80, AA, 55, then 30 at the 4 KB sector; byte program A0, then the data byte at its address;
; while the part is busy, DQ6 toggles on every read.
;
; It serves as a template for a module that needs code of its own, and for learning what
; `vortline-module run` shows of a mistake: build it with one of these defines
;   --define SKIP_ERASE       programs the regions without erasing them first
;   --define POLL_WRONG_BIT   waits for DQ5 to stop toggling instead of DQ6
;   --define NO_UNLOCK        sends the byte-program command without its AA, 55 unlock
;   --define NO_ID_EXIT       leaves the part in its ID mode after identify
; and run it on the part.
%include "module.inc"
%include "services.inc"

FLASH_MODULE "SDK", "HAND39SF010", 0xBF, 0xB5, 128, 8, 4, 5

%define PART_UNITS 2            ; 128 KB in 64 KB units, for GetRomAddress
%define PART_BYTES 0x20000      ; the progress total
%define SECTOR_BYTES 0x1000
%define POLL_LIMIT 0x100000     ; read pairs before a poll gives up (far above 25 ms)
%define UNLOCK1 0x5555
%define UNLOCK2 0x2AAA

%ifdef POLL_WRONG_BIT
  %define BUSY_TOGGLE 0x20
%else
  %define BUSY_TOGGLE 0x40      ; DQ6
%endif

; identify: AX = 1 when the part answers with the header's IDs.
entryA:
  call rom_base
  mov al, 0x90
  call command
  movzx ecx, byte [ebx]         ; manufacturer ID
  movzx edx, byte [ebx + 1]     ; device ID
%ifndef NO_ID_EXIT
  mov al, 0xF0
  call command
%endif
  xor eax, eax
  cmp cl, [ebp + ModuleHeader.vendorId]
  jne .done
  cmp dl, [ebp + ModuleHeader.deviceId]
  jne .done
  inc eax
.done:
  ret

; update: ESI = the image. The main area always, the NVRAM block and the boot block when their
; switch bits are set; AX = 0 done, 1 programming failed, 2 erasing failed.
entryB:
  call rom_base
  xor ecx, ecx                  ; region index
.region:
  imul edx, ecx, 12
  lea edx, [ebp + regions + edx]
  mov eax, [edx + 8]            ; its switch bit; 0: always written
  test eax, eax
  jz .write
  test [ebp + ModuleHeader.switches], eax
  jz .next
.write:
  push ecx
  push edx
  mov edi, [edx]
  mov eax, [edx + 4]
  call write_region
  pop edx
  pop ecx
  test ax, ax
  jnz .out
.next:
  inc ecx
  cmp ecx, 3
  jb .region
  xor eax, eax
.out:
  push eax
  mov al, 0xF0                  ; read mode
  call command
  pop eax
  ret

; Start offset, end offset and switch bit of the main area, the NVRAM block, the boot block.
regions:
  dd 0x00000, 0x1D000, 0
  dd 0x1D000, 0x1E000, 0x02     ; FlashNvram
  dd 0x1E000, 0x20000, 0x01     ; FlashBootBlock

; Erases and programs the offsets EDI up to EAX. AX = status. Changes EAX, ECX, EDX, EDI.
write_region:
  push eax                      ; [esp] = end offset
%ifndef SKIP_ERASE
  push edi
.erase:
  call erase_sector
  jc .erase_failed
  add edi, SECTOR_BYTES
  cmp edi, [esp + 4]
  jb .erase
  pop edi
%endif
.program:
  mov al, [esi + edi]
  call program_byte
  jc .program_failed
  inc edi
  test edi, SECTOR_BYTES - 1
  jnz .same_sector
  call report_progress
.same_sector:
  cmp edi, [esp]
  jb .program
  pop eax
  xor eax, eax
  ret
%ifndef SKIP_ERASE
.erase_failed:
  pop edi
  pop eax
  mov eax, 2
  ret
%endif
.program_failed:
  pop eax
  mov eax, 1
  ret

; EBX = B, the part's first byte. Changes nothing else.
rom_base:
  push edi
  mov bl, PART_UNITS
  SERVICE GetRomAddress
  mov ebx, edi
  pop edi
  ret

; The unlock cycles and the command AL. Changes nothing.
command:
  mov byte [ebx + UNLOCK1], 0xAA
  mov byte [ebx + UNLOCK2], 0x55
  mov [ebx + UNLOCK1], al
  ret

; Sector erase of the sector at offset EDI, then the poll. CF set when it never completed.
erase_sector:
  lea edx, [ebx + edi]
  mov al, 0x80
  call command
  mov byte [ebx + UNLOCK1], 0xAA
  mov byte [ebx + UNLOCK2], 0x55
  mov byte [edx], 0x30
  jmp wait_ready

; Programs AL at offset EDI, then the poll. CF set when it never completed.
program_byte:
  lea edx, [ebx + edi]
  mov ah, al
%ifndef NO_UNLOCK
  mov byte [ebx + UNLOCK1], 0xAA
  mov byte [ebx + UNLOCK2], 0x55
%endif
  mov byte [ebx + UNLOCK1], 0xA0
  mov [edx], ah
  ; falls through to the poll

; Reads EDX twice until the busy toggle stops. CF set after POLL_LIMIT pairs. Changes EAX, ECX.
wait_ready:
  mov ecx, POLL_LIMIT
.again:
  mov al, [edx]
  mov ah, [edx]
  xor al, ah
  test al, BUSY_TOGGLE
  jz .ready
  dec ecx
  jnz .again
  stc
  ret
.ready:
  clc
  ret

; Progress: EDI bytes of PART_BYTES done. Changes nothing.
report_progress:
  push ecx
  push edx
  mov ecx, edi
  mov edx, PART_BYTES
  SERVICE ReportProgress
  pop edx
  pop ecx
  ret

MODULE_END
