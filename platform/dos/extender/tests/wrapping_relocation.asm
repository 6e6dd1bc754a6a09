; An image whose one relocation names the doubleword two bytes below the image: its offset,
; FFFFFFFEh, plus the doubleword's four bytes wraps past 4 GB to inside the file. The loader
; refuses it; taken, it would add the base to memory that is not the image's (without XMS, the
; header DOS keeps in front of the image's block). Its entry would end the program with 0.
bits 32
image:
        dd 49584D42h                            ; "BMXI"
        dd 1                                    ; header version
        dd 48                                   ; header size
        dd entry - image
        dd file_end - image                     ; bytes in the file
        dd file_end - image                     ; bytes in memory
        dd 10000h                               ; stack bytes
        dd relocations - image
        dd 1                                    ; relocations
        dd 0, 0, 0
entry:
        xor eax, eax
        ret
        align 4, db 0
relocations:
        dd 0FFFFFFFEh, 8                        ; R_386_RELATIVE
        align 16, db 0
file_end:
