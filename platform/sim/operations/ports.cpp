// Port input and output: each access is one instruction of the processor, atomic with respect to
// interrupts, and one line of the trace.
#include "platform/ports.h"

#include "sim/core/cpu.h"
#include "sim/the_machine.h"

namespace platform {
namespace {

void record_port(sim::Machine& machine, sim::TraceEvent::Kind kind, std::uint16_t port,
                 std::uint32_t value, std::uint8_t bits) noexcept {
  machine.record(
      {.kind = kind,
       .fields = sim::TraceEvent::PortAccess{.port = port, .value = value, .bits = bits}});
}

}  // namespace

std::uint8_t in_byte(std::uint16_t port) {
  sim::Machine& machine = sim::machine();
  sim::cpu::Instruction instruction{machine.processor};
  const std::uint8_t value = machine.read_port(port);
  record_port(machine, sim::TraceEvent::Kind::in, port, value, 8);
  machine.bus_cycle();
  return value;
}

void out_byte(std::uint16_t port, std::uint8_t value) {
  sim::Machine& machine = sim::machine();
  sim::cpu::Instruction instruction{machine.processor};
  machine.write_port(port, value);
  record_port(machine, sim::TraceEvent::Kind::out, port, value, 8);
  machine.bus_cycle();
}

void out_word(std::uint16_t port, std::uint16_t value) {
  sim::Machine& machine = sim::machine();
  sim::cpu::Instruction instruction{machine.processor};
  machine.write_port(port, static_cast<std::uint8_t>(value));
  machine.write_port(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
  record_port(machine, sim::TraceEvent::Kind::out, port, value, 16);
  machine.bus_cycle();
}

void out_words(std::uint16_t port, const std::uint16_t* words, std::size_t count) {
  // REP OUTSW is interruptible between its words, as each is one output.
  for (std::size_t i = 0; i < count; ++i) {
    out_word(port, words[i]);
  }
}

}  // namespace platform
