// CLI and STI.
#include "platform/interrupt_flag.h"

#include "sim/cpu.h"
#include "sim/machine.h"

namespace platform {

void disable_interrupts() {
  sim::machine();
  sim::cpu::Instruction instruction;
  sim::cpu::interrupts_enabled = 0;
}

void enable_interrupts() {
  sim::machine();
  sim::cpu::Instruction instruction;
  sim::cpu::interrupts_enabled = 1;
  // A request held while the flag was clear is served as this instruction ends.
  sim::cpu::request_attention();
}

}  // namespace platform
