; The entries of the program's interrupt handlers, one per vector. The handlers are plain C++
; functions (dos_interrupt_handlers[vector]); an entry makes one of them an interrupt handler:
; it saves the registers and the data selectors, makes the program's data selector current,
; moves to a stack of the program's own when the host entered it on another, clears the
; direction flag the C++ code relies on, calls the function and returns with IRETD.

bits 32

extern dos_program_data_selector
extern dos_interrupt_handlers
global dos_interrupt_entries

section .text

%assign vector 0
%rep 256
entry_%[vector]:
    push dword vector
    jmp common_entry
%assign vector vector + 1
%endrep

common_entry:
    push ds
    push es
    pushad
    mov ebx, [esp + 40]             ; the vector: above the eight registers and two selectors
    mov ax, [cs:dos_program_data_selector]
    mov ds, ax
    mov es, ax
    mov ecx, ss
    cmp cx, ax
    je .on_program_stack

    ; A host's stack (a DPMI host may enter a handler on a locked stack of its own): the program's
    ; interrupt stack, with the way back at its top. The handlers never enable interrupts, so no
    ; second interrupt comes on it while this one runs.
    mov edx, esp
    mov ss, ax
    mov esp, interrupt_stack_top - 8
    push ecx
    push edx
    cld
    call [dos_interrupt_handlers + ebx * 4]
    lss esp, [esp]
    jmp .restore

.on_program_stack:
    mov ebp, esp
    and esp, -16                    ; the alignment the compiler's code assumes at a call
    cld
    call [dos_interrupt_handlers + ebx * 4]
    mov esp, ebp

.restore:
    popad
    pop es
    pop ds
    add esp, 4                      ; the vector
    iretd

section .rodata
align 4
dos_interrupt_entries:
%assign vector 0
%rep 256
    dd entry_%[vector]
%assign vector vector + 1
%endrep

section .bss
alignb 16
interrupt_stack:
    resb 8192
interrupt_stack_top:

section .note.GNU-stack noalloc noexec nowrite progbits
