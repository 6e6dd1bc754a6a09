// What the extender's test programs share: DPMI calls through INT 31h, DOS output through a
// real-mode call, the command tail, the end of the program. Freestanding: no C library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/dos/extender/start_info.h"

namespace test_image {

// The DPMI real-mode register structure.
struct [[gnu::packed]] RealModeRegisters {
  uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
  uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
};
static_assert(sizeof(RealModeRegisters) == 50, "the DPMI layout");

// INT 31h with AX = function and the other registers given; returns CF, and the registers as
// the function left them.
struct Registers {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
};
bool dpmi(Registers& registers);

// 0300h: a real-mode interrupt with the registers given (CF of the call returned).
bool real_mode_interrupt(uint8_t vector, RealModeRegisters& registers);

extern const DosStartInfo* start_info;
// ESP at the entry: [ESP] is the extender's return address.
extern uint32_t entry_stack;

void write(int handle, const char* text, size_t length);
void print(const char* text);
void print_hex(uint32_t value, int digits);
void print_decimal(uint32_t value);
// The command tail's first word as a number (0 if none), and the tail itself.
uint32_t argument_number(int index);
const char* argument(int index, char* buffer, size_t size);
[[noreturn]] void exit(uint8_t status);

template <typename T>
T peek(uint32_t linear) {
  return *reinterpret_cast<volatile T*>(linear);
}

}  // namespace test_image

// Each test program defines this; its return value is the exit status.
int test_main();
