#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>

#include "platform_implementation/processor.h"

namespace sim::cpu {

// The one processor. The mechanism that keeps an instruction atomic with respect to interrupts
// is in platform_implementation/processor.h, where the inline window accesses reach it; this is
// the rest of the processor's state.

// Port accesses, DPMI and BIOS calls, CLI and STI: the instructions that are not window accesses.
inline InstructionSequence call_sequence = 0;

// The interrupt flag (IF of EFLAGS): CLI clears it, STI sets it, and the processor clears it on
// entry to an interrupt handler and restores it with the IRET.
inline volatile std::sig_atomic_t interrupts_enabled = 1;

// Set from the entry of an interrupt handler to its return: a handler never nests, whichever
// path (signal or deferred) started it.
inline volatile std::sig_atomic_t handler_running = 0;

// As the processor comes out of reset: no instruction under way, nothing held, interrupts on.
inline void reset() noexcept {
  call_sequence = 0;
  request_held = 0;
  interrupts_enabled = 1;
  handler_running = 0;
}

// One instruction other than a window access, for the length of a scope. Instructions never
// nest: a handler's own instructions run between those of the main line.
class Instruction {
 public:
  Instruction() noexcept { begin_instruction(call_sequence); }
  ~Instruction() { end_instruction(call_sequence); }
  Instruction(const Instruction&) = delete;
  Instruction& operator=(const Instruction&) = delete;
};

}  // namespace sim::cpu
