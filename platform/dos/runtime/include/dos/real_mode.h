#pragma once

// DOS and BIOS services from protected mode: a real-mode interrupt simulated by the DPMI host
// (INT 31h function 0300h), with DPMI's real-mode register structure.

#include <stdint.h>

namespace dos {

// The structure as DPMI 0.9 defines it: 50 bytes, at ES:EDI for the call. SS:SP of 0 lets the
// host give the real-mode code a stack of its own.
struct [[gnu::packed]] RealModeRegisters {
  uint32_t edi = 0;
  uint32_t esi = 0;
  uint32_t ebp = 0;
  uint32_t reserved = 0;
  uint32_t ebx = 0;
  uint32_t edx = 0;
  uint32_t ecx = 0;
  uint32_t eax = 0;
  uint16_t flags = 0;
  uint16_t es = 0;
  uint16_t ds = 0;
  uint16_t fs = 0;
  uint16_t gs = 0;
  uint16_t ip = 0;
  uint16_t cs = 0;
  uint16_t sp = 0;
  uint16_t ss = 0;

  bool carry() const { return (flags & 1) != 0; }
};
static_assert(sizeof(RealModeRegisters) == 50);

// Issues real-mode interrupt `vector` with `registers`, which then hold what it returned. False
// when the host refused the call.
bool real_mode_interrupt(uint8_t vector, RealModeRegisters& registers);

// A DOS function (INT 21h) with AX = `ax` and the other registers as given: true when DOS
// reports success (carry clear). On failure errno holds the error's nearest errno value.
bool dos_function(uint16_t ax, RealModeRegisters& registers);

}  // namespace dos
