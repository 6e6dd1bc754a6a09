; MACHINE.COM: what a DOS program may leave changed in the machine, printed so that two runs can
; be compared: the real-mode vectors of the hardware interrupts and of INT 1Ch, 21h, 23h, 24h,
; 2Fh and 31h, the 8259As' masks and in-service registers, whether A20 is on, and XMS's free
; memory.
        org 100h
        cld
        mov si, vectors
.vector:
        lodsb
        cmp al, 0FFh
        je .pic
        push si
        push ax
        mov dx, text_vector
        call print
        pop ax
        push ax
        call print_byte
        mov dx, text_equals
        call print
        pop ax
        xor bx, bx
        mov bl, al
        shl bx, 2
        push ds
        xor ax, ax
        mov ds, ax
        mov cx, [bx + 2]
        mov ax, [bx]
        pop ds
        push ax
        mov ax, cx
        call print_word
        mov dl, ':'
        call print_char
        pop ax
        call print_word
        call new_line
        pop si
        jmp .vector
.pic:
        mov dx, text_masks
        call print
        in al, 21h
        call print_byte
        mov dl, ' '
        call print_char
        in al, 0A1h
        call print_byte
        call new_line
        mov dx, text_in_service
        call print
        mov al, 0Bh
        out 20h, al
        in al, 20h
        call print_byte
        mov dl, ' '
        call print_char
        mov al, 0Bh
        out 0A0h, al
        in al, 0A0h
        call print_byte
        mov al, 0Ah
        out 20h, al
        out 0A0h, al
        call new_line
        ; A20: is FFFF:0090h the same memory as 0000:0080h?
        mov dx, text_a20
        call print
        push ds
        xor ax, ax
        mov ds, ax
        dec ax
        mov es, ax
        cli
        mov bx, [80h]
        mov word [80h], 0A20Ah
        mov cx, [es:90h]
        mov [80h], bx
        sti
        pop ds
        mov dx, text_on
        cmp cx, 0A20Ah
        jne .a20_print
        mov dx, text_off
.a20_print:
        call print
        call new_line
        mov ax, 4300h
        int 2Fh
        cmp al, 80h
        jne .done
        mov ax, 4310h
        int 2Fh
        mov [xms], bx
        mov [xms + 2], es
        push ds
        pop es
        mov dx, text_xms
        call print
        mov ah, 08h
        call far [xms]
        mov ax, dx
        call print_word
        call new_line
.done:
        mov ax, 4C00h
        int 21h

print:                                  ; DS:DX: '$'-terminated
        mov ah, 09h
        int 21h
        ret
print_char:                             ; DL
        mov ah, 02h
        int 21h
        ret
new_line:
        mov dx, text_new_line
        jmp print
print_word:                             ; AX
        push ax
        mov al, ah
        call print_byte
        pop ax
print_byte:                             ; AL
        push ax
        shr al, 4
        call print_digit
        pop ax
print_digit:                            ; AL's low nibble
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .decimal
        add al, 7
.decimal:
        mov dl, al
        jmp print_char

vectors         db 08h, 09h, 0Ah, 0Bh, 0Ch, 0Dh, 0Eh, 0Fh, 1Ch, 21h, 23h, 24h, 2Fh, 31h
                db 61h, 70h, 71h, 72h, 73h, 74h, 75h, 76h, 77h, 0FFh
text_vector     db 'INT $'
text_equals     db 'h = $'
text_masks      db '8259A masks: $'
text_in_service db '8259A in service: $'
text_a20        db 'A20: $'
text_on         db 'on$'
text_off        db 'off$'
text_xms        db 'XMS free KB: $'
text_new_line   db 13, 10, '$'
xms             dd 0
