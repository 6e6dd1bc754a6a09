#pragma once

#include <cstdint>

#include "platform_implementation/processor.h"
#include "sim/core/signal_shared.h"

namespace sim {

// The one processor's state, the machine's like its devices. What the inline window accesses
// need of it, the held-request doorbell, is in platform_implementation/processor.h, where they
// reach it without the machine, and each window keeps the sequence words of its own accesses.
class Processor {
 public:
  // Port accesses, DPMI and BIOS calls, CLI and STI: the instructions that are not window
  // accesses.
  cpu::InstructionSequence call_sequence = 0;

  // The interrupt flag (IF of EFLAGS): CLI clears it, STI sets it, and the processor clears it
  // on entry to an interrupt handler and restores it with the IRET.
  SignalShared<bool> interrupts_enabled{true};

  // Set from the entry of an interrupt handler to its return: a handler never nests, whichever
  // path (signal or deferred) started it.
  SignalShared<bool> handler_running{false};

  // As the processor comes out of reset: no instruction under way, nothing held, interrupts on.
  void reset() noexcept {
    call_sequence = 0;
    cpu::doorbell.clear();
    interrupts_enabled.set(true);
    handler_running.set(false);
  }
};

namespace cpu {

// One instruction of `processor` other than a window access, for the length of a scope.
// Instructions never nest: a handler's own instructions run between those of the main line.
class Instruction {
 public:
  explicit Instruction(Processor& processor) noexcept : sequence_(processor.call_sequence) {
    begin_instruction(sequence_);
  }
  ~Instruction() { end_instruction(sequence_); }
  Instruction(const Instruction&) = delete;
  Instruction& operator=(const Instruction&) = delete;

 private:
  InstructionSequence& sequence_;
};

}  // namespace cpu
}  // namespace sim
