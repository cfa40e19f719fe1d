; Divides by zero.
bits 32
        xor     ecx, ecx
        mov     eax, 1
        xor     edx, edx
        div     ecx
        ret
