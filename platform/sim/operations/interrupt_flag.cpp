// CLI, STI and HLT.
#include "platform/interrupt_flag.h"

#include "sim/core/cpu.h"
#include "sim/the_machine.h"

namespace platform {

void disable_interrupts() {
  sim::Machine& machine = sim::machine();
  sim::cpu::Instruction instruction{machine.processor};
  machine.processor.interrupts_enabled.set(false);
}

void enable_interrupts() {
  sim::Machine& machine = sim::machine();
  sim::cpu::Instruction instruction{machine.processor};
  machine.processor.interrupts_enabled.set(true);
  // A request held while the flag was clear is served as this instruction ends.
  sim::cpu::request_attention();
}

void wait_for_interrupt() {
  sim::Machine& machine = sim::machine();
  sim::cpu::Instruction instruction{machine.processor};
  sim::TraceEvent event{};
  event.kind = sim::TraceEvent::Kind::halt;
  machine.record(event);
  // The request is served as this instruction ends.
  machine.wait_for_interrupt();
}

}  // namespace platform
