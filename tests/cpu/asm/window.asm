; Reads a dword from the ROM window, writes EBX to the ROM window and a byte to the register
; window, then reads back through the byte path.
bits 32
        mov     eax, [0xFFFF0000]
        mov     [0xFFFF0004], ebx
        mov     byte [0xFFB00002], 1
        movzx   edx, byte [0xFFFF0004]
        ret
