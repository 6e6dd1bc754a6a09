#include "platform/interrupt_flag.h"

#include <dos/start.h>

#include <cstdint>

namespace platform {

// Under a DPMI host CLI and STI act on the virtual interrupt flag, which the host keeps for the
// program; in the extender's own protected mode, on the processor's.
void disable_interrupts() {
  asm volatile("cli" : : : "memory");
}

void enable_interrupts() {
  asm volatile("sti" : : : "memory");
}

namespace {

constexpr std::uint32_t interrupt_flag = 0x200;

bool interrupts_enabled() {
  std::uint32_t flags = 0;
  asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
  return (flags & interrupt_flag) != 0;
}

}  // namespace

// HLT is a privileged instruction: the extender's own protected mode runs the program at ring 0,
// where the processor then waits for the next interrupt. A DPMI host runs it at ring 3, where
// HLT faults; there the program gives up the rest of its time slice instead (INT 2Fh AX=1680h,
// which DPMI hosts serve in protected mode), and the caller's loop tests again. With interrupts
// disabled no interrupt would end a HLT, and the machine would stop for good: the caller's loop
// then polls instead.
void wait_for_interrupt() {
  if (dos::under_dpmi_host()) {
    // AL comes back 0 when the host released the slice, and stays 80h when it cannot.
    std::uint32_t eax = 0x1680;
    asm volatile("int $0x2F" : "+a"(eax) : : "memory", "cc");
  } else if (interrupts_enabled()) {
    asm volatile("hlt" : : : "memory");
  }
}

}  // namespace platform
