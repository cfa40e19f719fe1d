; Never returns.
bits 32
spin:   jmp     spin
