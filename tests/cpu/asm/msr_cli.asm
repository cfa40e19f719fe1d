; Clears the interrupt flag, sets bit 3 of every byte of MSR 0x268 and writes it back.
bits 32
        cli
        mov     ecx, 0x268
        rdmsr
        or      eax, 0x08080808
        or      edx, 0x08080808
        wrmsr
        ret
