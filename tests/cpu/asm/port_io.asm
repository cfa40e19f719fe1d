; Port I/O of all three widths: reads port 0x61 into BL, then writes what it read, widened,
; to the POST port and to a 16- and a 32-bit port.
bits 32
        in      al, 0x61
        mov     bl, al
        out     0x80, al
        mov     dx, 0x1234
        mov     ax, 0xBEEF
        out     dx, ax
        mov     eax, 0xCAFEF00D
        out     dx, eax
        in      eax, dx
        mov     ecx, eax
        ret
