/* The flat image a DOS program is made of, as the extender loads it.
 *
 * Link with: ld -m elf_i386 -pie -z notext --no-dynamic-linker -T image.ld
 * The image is linked at 0 as a position-independent executable of code compiled -fno-pic: every
 * absolute address the code and data hold becomes an R_386_RELATIVE entry of .rel.dyn, which the
 * extender applies by adding the load address. `objcopy -O binary` then gives the file image:
 * the header, code, read-only data, data and the relocations, in that order; .bss follows in
 * memory only. The stub reads the header by the IH_ offsets of definitions.inc.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(dos_image_start)

SECTIONS
{
  . = 0;
  .header : {
    LONG(0x49584D42)                     /* "BMXI" */
    LONG(1)                              /* header version */
    LONG(48)                             /* header size: these twelve doublewords */
    LONG(dos_image_start)                /* entry, as an offset from the load address */
    LONG(__image_file_end)               /* bytes in the file, header included */
    LONG(__image_memory_end)             /* bytes in memory, .bss included */
    LONG(DEFINED(__stack_size) ? __stack_size : 0x10000) /* stack bytes */
    LONG(__relocations_begin)            /* the R_386_RELATIVE table (Elf32_Rel entries) */
    LONG((__relocations_end - __relocations_begin) / 8)
    LONG(0) LONG(0) LONG(0)              /* reserved */
  }
  .text ALIGN(16) : { *(.text.start) *(.text .text.*) }
  .rodata ALIGN(16) : { *(.rodata .rodata.*) }
  .init_array ALIGN(4) : {
    __init_array_begin = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
  }
  .data ALIGN(16) : { *(.data .data.*) *(.got .got.plt) }
  .rel.dyn ALIGN(4) : {
    __relocations_begin = .;
    *(.rel.dyn .rel.*)
    __relocations_end = .;
  }
  __image_file_end = .;
  .bss ALIGN(16) : { *(.bss .bss.*) *(COMMON) }
  . = ALIGN(16);
  __image_memory_end = .;

  /* What a loader of ELF files would read: the extender reads none of it. */
  /DISCARD/ : {
    *(.dynamic) *(.dynsym) *(.dynstr) *(.hash) *(.gnu.hash) *(.interp) *(.eh_frame*) *(.note*)
    *(.comment)
  }
}
