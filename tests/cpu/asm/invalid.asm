; An undefined instruction after some valid ones.
bits 32
        nop
        mov     eax, 1
        ud2
        ret
