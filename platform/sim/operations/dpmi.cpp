// The DPMI host's services (interrupt 31h). Each call is one instruction as far as interrupts
// are concerned, and one line of the trace.
#include "platform/dpmi.h"

#include "sim/core/cpu.h"
#include "sim/the_machine.h"

namespace platform {
namespace {

// The function numbers serve the trace events alone; the calls themselves go straight to the
// machine's DPMI host.
constexpr std::uint16_t get_vector_function = 0x0204;
constexpr std::uint16_t set_vector_function = 0x0205;
constexpr std::uint16_t create_alias_function = 0x000A;

}  // namespace

HandlerAddress dpmi_get_protected_mode_vector(std::uint8_t vector) {
  sim::Machine& machine = sim::machine();
  // Comes before the instruction is opened, so that writing out the trace is no part of it.
  machine.write_out_trace();
  // Lives until the function returns, so the lookup, its trace event and the clock's advance all
  // fall within one instruction.
  sim::cpu::Instruction instruction{machine.processor};
  const sim::VectorHandler handler = machine.dpmi.get_vector(vector);
  machine.record(
      {.kind = sim::TraceEvent::Kind::dpmi_get,
       .fields = sim::TraceEvent::DpmiVector{.function = get_vector_function,
                                             .vector = vector,
                                             .selector = handler.selector,
                                             .entry = sim::entry_offset(handler.entry)}});
  machine.clock.advance(sim::dpmi_call_ns);
  return HandlerAddress{.selector = handler.selector, .entry = handler.entry};
}

// Returns the DPMI host's result, which the trace event carries too; hence the event is recorded
// after the vector is set.
std::uint16_t dpmi_set_protected_mode_vector(std::uint8_t vector, HandlerAddress handler) {
  sim::Machine& machine = sim::machine();
  machine.write_out_trace();
  std::uint16_t result = 0;
  {
    // The inner block ends this instruction before the terminal keyboard is updated below; result
    // is declared outside it to outlive it.
    sim::cpu::Instruction instruction{machine.processor};
    result = machine.dpmi.set_vector(
        vector, sim::VectorHandler{.selector = handler.selector, .entry = handler.entry});
    machine.record({.kind = sim::TraceEvent::Kind::dpmi_set,
                    .fields = sim::TraceEvent::DpmiVector{.function = set_vector_function,
                                                          .vector = vector,
                                                          .selector = handler.selector,
                                                          .entry = sim::entry_offset(handler.entry),
                                                          .result = result}});
    machine.clock.advance(sim::dpmi_call_ns);
  }
  // Vector 9 is the PC's keyboard interrupt, so a change of its handler can matter to the terminal
  // keyboard. The update runs whatever result says.
  if (vector == 9) {
    machine.update_terminal_keyboard();
  }
  return result;
}

// The caller gets one value for both outcomes, a selector or an error code; ok is not passed on,
// and the trace shows the same value.
std::uint16_t dpmi_create_alias_descriptor(std::uint16_t selector) {
  sim::Machine& machine = sim::machine();
  machine.write_out_trace();
  sim::cpu::Instruction instruction{machine.processor};
  bool ok = false;
  // On failure AX holds the error code, and that is what a caller that does not look at the
  // carry flag takes for the selector.
  const std::uint16_t result = machine.dpmi.create_alias(selector, ok);
  machine.record({.kind = sim::TraceEvent::Kind::dpmi_alias,
                  .fields = sim::TraceEvent::DpmiAlias{
                      .function = create_alias_function, .selector = selector, .result = result}});
  machine.clock.advance(sim::dpmi_call_ns);
  return result;
}

// Both selectors are constants of the DPMI host: asking for them opens no instruction, records no
// event and takes no machine time.
std::uint16_t program_code_selector() {
  return sim::DpmiHost::program_code_selector;
}

std::uint16_t program_data_selector() {
  return sim::DpmiHost::program_data_selector;
}

}  // namespace platform
