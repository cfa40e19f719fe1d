; Reads an address nothing decodes (between the shared area and the windows).
bits 32
        mov     eax, [0xF8000000]
        ret
