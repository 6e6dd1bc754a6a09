#pragma once

#include <atomic>

#include "sim/machine/machine.h"

namespace sim {

// The process's one machine. Its owner (the_machine.cpp) is the one part that names it, and
// holds every way into the process that reaches it: the IRQ signals' handler, the exit and fork
// handlers, the held-request service of the inline operations, the window's planes and paths,
// and the system's handlers on the vectors (the ROM). The process keeps statically only what
// those reach without the machine; the machine itself is made at the first power-on.

namespace detail {
// Null until the machine is made, and set only once it is whole: a signal never finds half a
// machine.
extern std::atomic<Machine*> the_machine;
Machine& power_on_for_program();
}  // namespace detail

// The one machine, powered on in real time by the first platform operation of a program.
inline Machine& machine() {
  Machine* const made = detail::the_machine.load(std::memory_order_acquire);
  if (made == nullptr || !made->powered_on()) [[unlikely]] {
    return detail::power_on_for_program();
  }
  return *made;
}

// The one machine as it is, made first if it is not yet, whether it is powered on or not: for a
// program's power-on and the test controls', which each power it on as they choose.
Machine& made_machine();

// The signals' entries, as the host calls them: the spin check's, the input signal's and
// SIGCONT's.
void spin_signal_entry(int signal) noexcept;
void input_signal_entry(int signal) noexcept;
void continued_signal_entry(int signal) noexcept;

}  // namespace sim
