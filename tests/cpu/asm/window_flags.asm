; Window writes with the interrupt flag changed between them (sti, then popf clearing it), and
; a service call (entry in ESI) between two writes that leave it alone.
bits 32
        mov     byte [0xFFFF0000], 1
        sti
        mov     byte [0xFFFF0000], 2
        pushfd
        and     dword [esp], ~0x200
        popfd
        mov     byte [0xFFFF0000], 3
        call    esi
        mov     byte [0xFFFF0000], 4
        ret
