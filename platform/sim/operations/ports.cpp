// Port input and output: each access is one instruction of the processor, atomic with respect to
// interrupts, and one line of the trace (Machine::in_byte, out_byte, out_word).
#include "platform/ports.h"

#include "sim/the_machine.h"

namespace platform {

std::uint8_t in_byte(std::uint16_t port) {
  return sim::machine().in_byte(port);
}

void out_byte(std::uint16_t port, std::uint8_t value) {
  sim::machine().out_byte(port, value);
}

void out_word(std::uint16_t port, std::uint16_t value) {
  sim::machine().out_word(port, value);
}

void out_words(std::uint16_t port, const std::uint16_t* words, std::size_t count) {
  // REP OUTSW is interruptible between its words, as each is one output.
  sim::Machine& machine = sim::machine();
  for (std::size_t i = 0; i < count; ++i) {
    machine.out_word(port, words[i]);
  }
}

}  // namespace platform
