; The DOS extender's real-mode stub: an MZ executable that runs the 32-bit flat image appended to
; it. The image lies in the file right after the stub's load module, so DOS loads only the stub;
; the stub reads the image into memory above 1 MB (XMS) or in conventional memory, relocates it
; and enters it in protected mode: through a DPMI host where one answers, else by switching the
; processor itself and serving INT 31h as a DPMI host would (the raw mode).
;
; nasm -f bin stub.asm -o stub.bin; the image follows: cat stub.bin image.bin > PROGRAM.EXE
; The extender's messages and fault reports go to standard error; -DMESSAGE_HANDLE=1 sends them
; to standard output, which a DOS command line can redirect to a file.

; Every instruction is one a 386 has (nasm refuses others), but CPUID, which runs only where the
; ID flag says the processor has it.
        cpu 386
%include "definitions.inc"
%ifndef MESSAGE_HANDLE
%define MESSAGE_HANDLE 2
%endif
%include "mode_switch.inc"

        section mz start=0 vstart=0
; The MZ header: two paragraphs, no relocations; SS = CS (the stub is one segment).
        db 'MZ'
        dw stub_file_size % 512
        dw (stub_file_size + 511) / 512
        dw 0                                    ; relocations
        dw 2                                    ; header paragraphs
        dw (stub_memory_size - load_size + 15) / 16 ; paragraphs needed beyond the load module
        dw 0FFFFh                               ; as much as DOS has (shrunk at once)
        dw 0                                    ; SS, relative
        dw initial_sp
        dw 0                                    ; checksum
        dw start                                ; IP
        dw 0                                    ; CS, relative
        dw 1Ch                                  ; relocation table's offset
        dw 0                                    ; overlay
        times 32 - ($ - $$) db 0

        section text follows=mz vstart=0
bits 16
start:
        cld
        mov ax, cs
        mov ds, ax
        mov bx, es
        mov es, ax
        mov di, bss_start
        mov cx, stub_memory_size - bss_start
        xor al, al
        rep stosb                               ; DOS does not clear what it gives
        mov [psp_segment], bx
        mov [stub_segment], cs
        call check_386
        call detect_cpu
        call read_dos_facts
        call shrink_memory
        call hook_dos_break_and_error
        call open_image
        call look_for_dpmi_host
        jnc enter_through_dpmi_host
        smsw ax
        test al, 1
        jz raw_mode_start
        mov dx, msg_v86
        jmp fail_real

; FLAGS bits 12-15: always set on an 8086, always clear in a 286's real mode; a 386 lets a
; program set some and clear them.
check_386:
        pushf
        pop ax
        and ax, 0FFFh
        push ax
        popf
        pushf
        pop ax
        and ax, 0F000h
        cmp ax, 0F000h
        je .not_386
        or ax, 0F000h
        push ax
        popf
        pushf
        pop ax
        test ax, 0F000h
        jz .not_386
        ret
.not_386:
        mov dx, msg_not_386
        jmp fail_real_8086

; 3 for a 386 (AC cannot be set), 4 for a 486 (no CPUID), else the family CPUID reports.
detect_cpu:
        mov byte [cpu_family], 3
        mov edx, 40000h                         ; AC
        call flag_can_change
        jz .done
        mov byte [cpu_family], 4
        mov edx, 200000h                        ; ID
        call flag_can_change
        jz .done
        mov eax, 1
        cpu 586
        cpuid
        cpu 386
        shr eax, 8
        and al, 0Fh
        mov [cpu_family], al
.done:
        ; a math coprocessor answers FNINIT with a clear status word and its control word's
        ; reset value
        fninit
        mov word [x87_probe], 5A5Ah
        fnstsw [x87_probe]
        cmp byte [x87_probe], 0
        jne .no_x87
        fnstcw [x87_probe]
        mov ax, [x87_probe]
        and ax, 103Fh
        cmp ax, 003Fh
        jne .no_x87
        mov byte [has_x87], 1
.no_x87:
        ret

; ZF clear if the EFLAGS bit in EDX can be changed; EFLAGS is left as it was.
flag_can_change:
        pushfd
        pop eax
        mov ecx, eax
        xor eax, edx
        push eax
        popfd
        pushfd
        pop eax
        push ecx
        popfd
        xor eax, ecx
        test eax, edx
        ret

read_dos_facts:
        mov ah, 30h
        int 21h
        mov [dos_version], ax
        mov es, [psp_segment]
        mov ax, [es:2Ch]
        mov [environment_segment], ax
        push ds
        pop es
        ret

; The stub keeps what it needs of the memory DOS gave it and returns the rest, for the image
; (when there is no XMS), DOS memory allocations and DOS itself.
shrink_memory:
        mov es, [psp_segment]
        mov bx, cs
        sub bx, [psp_segment]
        add bx, (stub_memory_size + 15) / 16
        mov ah, 4Ah
        int 21h
        push ds
        pop es
        jc .fail
        ret
.fail:
        mov dx, msg_memory
        jmp fail_real

; Ctrl+C and Ctrl+Break end the program through the extender, which puts the machine back;
; a critical error fails the DOS call instead of asking the user.
hook_dos_break_and_error:
        mov ax, 3523h
        int 21h
        mov [old_int23], bx
        mov [old_int23 + 2], es
        mov ax, 3524h
        int 21h
        mov [old_int24], bx
        mov [old_int24 + 2], es
        push ds
        pop es
        mov ax, 2523h
        mov dx, break_handler
        int 21h
        mov ax, 2524h
        mov dx, critical_error_handler
        int 21h
        mov byte [break_hooked], 1
        ret

critical_error_handler:
        mov al, 3
        iret

break_handler:
        mov al, 255
        jmp exit_real

; The program's own file, named at the end of the environment (DOS 3 and later); its image
; header is read here, the rest once the memory for it is there.
open_image:
        push ds
        mov ds, [environment_segment]
        xor si, si
.find_end:
        cmp word [si], 0
        je .found
        inc si
        jmp .find_end
.found:
        lea dx, [si + 4]
        mov ax, 3D00h
        int 21h
        pop ds
        jc .fail
        mov [file_handle], ax
        mov byte [file_open], 1
        mov bx, ax
        mov ax, 4200h
        mov cx, stub_file_size >> 16
        mov dx, stub_file_size & 0FFFFh
        int 21h
        jc .fail
        mov ah, 3Fh
        mov bx, [file_handle]
        mov cx, IH_SIZE
        mov dx, image_header
        int 21h
        jc .fail
        cmp ax, IH_SIZE
        jne .bad
        mov ax, 4200h                           ; back to the image's start, for the loader
        mov bx, [file_handle]
        mov cx, stub_file_size >> 16
        mov dx, stub_file_size & 0FFFFh
        int 21h
        jc .fail
        cmp dword [image_header + IH_MAGIC], IMAGE_MAGIC
        jne .bad
        cmp dword [image_header + IH_VERSION], 1
        jne .bad
        cmp dword [image_header + IH_HEADER_SIZE], IH_SIZE
        jne .bad
        ; the memory the image needs: its code, data and .bss, then its stack
        mov eax, [image_header + IH_ENTRY]
        cmp eax, [image_header + IH_FILE_SIZE]
        jae .bad
        mov eax, [image_header + IH_MEMORY_SIZE]
        cmp eax, [image_header + IH_FILE_SIZE]
        jb .bad
        add eax, 15
        and eax, ~15
        mov [image_memory_size], eax
        mov ecx, [image_header + IH_STACK_SIZE]
        cmp ecx, MIN_STACK_SIZE
        jae .stack_ok
        mov ecx, MIN_STACK_SIZE
.stack_ok:
        add ecx, 15
        and ecx, ~15
        mov [stack_size], ecx
        add eax, ecx
        jc .bad
        mov [image_need], eax
        ret
.fail:
        mov dx, msg_file
        jmp fail_real
.bad:
        mov dx, msg_bad_image
        jmp fail_real

; A message on standard error and the end of the process, before anything of the machine was
; changed but the DOS hooks (which DOS puts back itself).
fail_real:
        call print_real
        mov al, 255
        jmp exit_real

; The same on a processor older than a 386: no 32-bit register may be used.
fail_real_8086:
        call print_real
        mov ax, 4CFFh
        int 21h

; DS:DX: a NUL-terminated message for standard error.
print_real:
        push si
        mov si, dx
        xor cx, cx
.length:
        cmp byte [si], 0
        je .write
        inc si
        inc cx
        jmp .length
.write:
        mov ah, 40h
        mov bx, MESSAGE_HANDLE
        int 21h
        pop si
        ret

%include "raw_mode.inc"
%include "dpmi_client.inc"
%include "loader.inc"
%include "interrupts.inc"
%include "int31.inc"
%include "faults.inc"
%include "exit.inc"
%include "data.inc"

        align 16, db 0
load_size equ $ - $$
stub_file_size equ load_size + 32
%include "bss.inc"
stub_memory_size equ $
