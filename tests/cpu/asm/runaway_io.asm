; Never returns, but keeps the bus busy, so virtual time runs on.
bits 32
spin:   in      al, 0x61
        jmp     spin
