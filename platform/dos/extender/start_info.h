// What the DOS extender hands to the program it loads, and how it enters it.
//
// The entry contract:
// - The image's entry point (the symbol `dos_image_start`, whose address the image header
//   carries) is entered as a cdecl call: [ESP] holds a return address and [ESP+4] the
//   `const DosStartInfo*`; EAX holds the same pointer. A return from the entry ends the program
//   with the low byte of EAX as its exit status, after the extender puts the machine back.
// - 32-bit flat protected mode: CS is a 32-bit code selector of base 0 and limit 4 GB; DS, ES,
//   SS, FS and GS hold a data selector of base 0 and limit 4 GB. A linear address is the
//   physical address in the first megabyte (0xA0000 is the VGA window).
// - The image has been relocated to `image_base` and its .bss zeroed.
// - IF=1, DF=0, TF=0, NT=0 (and IOPL=0 in the extender's own raw mode; a DPMI host sets the
//   IOPL it sets).
// - ESP is at the top of the image's own stack (the size in the image header, at least 64 KB),
//   such that ESP+4 is a multiple of 16 at the entry, as the i386 ABI has it.
// - The program ends with INT 21h AH=4Ch AL=status issued in protected mode; the extender puts
//   the vectors, the interrupt controller, A20 and the memory back and ends the process with
//   that status. DOS and BIOS services are reached through INT 31h 0300h.
//
// The structure lives in conventional memory owned by the extender, for the program's life.
// It is shared by C and C++ code; its layout is fixed (the extender's assembly writes it).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Values of DosStartInfo::host.
enum {
  DOS_HOST_RAW = 0,  // the extender's own protected mode and INT 31h server
  DOS_HOST_DPMI = 1  // a DPMI host found through INT 2Fh AX=1687h
};

// The structure's version, in DosStartInfo::version; a later version only appends fields.
#define DOS_START_INFO_VERSION 1

typedef struct DosStartInfo {
  uint32_t version;             // DOS_START_INFO_VERSION
  uint32_t size;                // sizeof(DosStartInfo) as the extender knows it
  uint32_t psp_linear;          // the program segment prefix (command tail at +80h)
  uint32_t environment_linear;  // the environment block (NUL-terminated strings, then NUL)
  uint32_t transfer_linear;     // a buffer in conventional memory for DOS and BIOS calls
  uint32_t transfer_size;       // its size in bytes, at least 4096
  uint32_t image_base;          // linear address the image was loaded and relocated to
  uint32_t image_end;           // linear end of the image's code, data and .bss
  uint32_t stack_bottom;        // linear lowest address of the stack (ESP starts at its top)
  uint32_t stack_top;           // linear address just above the stack
  uint32_t heap_begin;          // free memory for the program's own use: [heap_begin,
  uint32_t heap_end;            //   heap_end), 16-byte aligned, possibly empty
  uint16_t psp_segment;         // the PSP's real-mode segment
  uint16_t transfer_segment;    // the transfer buffer's real-mode segment (offset 0)
  uint16_t code_selector;       // the program's flat code selector (CS at entry)
  uint16_t data_selector;       // the program's flat data selector (DS at entry)
  uint8_t host;                 // DOS_HOST_RAW or DOS_HOST_DPMI
  uint8_t cpu;                  // 3 = 386, 4 = 486, 5 and above: the CPUID family
  uint8_t dos_major;            // DOS version, from INT 21h AH=30h
  uint8_t dos_minor;            // (DOS 5 and above report the true version)
  uint8_t has_xms;              // 1 when an XMS driver answered (the image's memory is XMS)
  uint8_t has_x87;              // 1 with a math coprocessor; without one (raw mode) CR0.EM is set,
                                //   so an x87 instruction faults (exception 07h) and is reported
  uint8_t reserved[2];
} DosStartInfo;

#ifdef __cplusplus
static_assert(sizeof(DosStartInfo) == 64, "the extender writes this layout");
#else
_Static_assert(sizeof(DosStartInfo) == 64, "the extender writes this layout");
#endif

#ifdef __cplusplus
}
#endif
