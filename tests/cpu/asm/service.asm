; Calls the service entry whose address the caller put in ESI, the way modules do:
; AH = service number, AL = sub-function, registers as the contract says.
bits 32
        push    eax
        mov     ah, 5
        mov     bl, 4
        call    esi
        mov     edx, edi
        pop     eax
        mov     eax, 0x1234
        ret
