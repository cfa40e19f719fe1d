; Ten rounds of 900 blocks that touch nothing, each ended by a port read.
bits 32
        mov     edx, 10
round:  mov     ecx, 900
idle:   loop    idle
        in      al, 0x61
        dec     edx
        jnz     round
        ret
