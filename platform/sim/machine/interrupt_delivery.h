#pragma once

#include <cstdint>

#include "sim/chips/interrupt_controller.h"
#include "sim/core/cpu.h"
#include "sim/core/signal_shared.h"
#include "sim/dpmi/dpmi_host.h"
#include "sim/machine/host_signals.h"
#include "sim/trace/trace.h"

namespace sim {

// How an interrupt request reaches its handler, the last step of each of the scheduler's polls
// (scheduler.h): the request the 8259A presents is acknowledged and the handler that the vector
// holds runs with the interrupt flag clear, as the processor would run it, either on the main line
// at an instruction's end ("deferred", to that end) or inside the spin check's signal handler
// ("from the signal"), as the scheduler says.
class InterruptDelivery {
 public:
  struct Deliveries {
    std::uint64_t by_line[8] = {};
    std::uint64_t from_signal = 0;  // run inside the spin check, the main line interrupted
    std::uint64_t deferred = 0;     // run on the main line at the end of an operation or at STI
  };

  // What the delivery works with: the processor it interrupts, the controller whose requests it
  // takes, the vectors it finds the handlers in, the trace it says each in, and the host's
  // signals it blocks while a handler runs on the main line.
  struct Parts {
    Processor& processor;
    InterruptController& pic;
    const DpmiHost& dpmi;
    Trace& trace;
    const HostSignals& host;
  };

  constexpr explicit InterruptDelivery(const Parts& parts) noexcept : parts_(parts) {}
  InterruptDelivery(const InterruptDelivery&) = delete;
  InterruptDelivery& operator=(const InterruptDelivery&) = delete;

  // Nothing deferred, nothing counted yet.
  void reset() noexcept;

  // Delivers the request presented, if one may be taken now: `lines_served` are the lines whose
  // handlers this round of deliveries ran already, `instructions` what the main line has made so
  // far, `in_signal` whether the spin check's signal handler runs the machine. False when nothing
  // was delivered.
  bool deliver_one(std::uint8_t& lines_served, std::uint64_t instructions, bool in_signal) noexcept;

  // The deferral rule: the timer came again while its handler ran, and the main line gets its
  // next instruction first, the one after `instructions`.
  bool held_for_next_instruction(std::uint64_t instructions) const noexcept {
    return deferred_to_next_instruction_.get() && instructions == deferred_at_.get();
  }
  bool deferred_to_next_instruction() const noexcept { return deferred_to_next_instruction_.get(); }
  // The main line has moved on: a line asked again while its handler ran waits no more.
  void main_line_moved_on() noexcept { deferred_to_next_instruction_.set(false); }

  Deliveries deliveries() const noexcept {
    Deliveries deliveries;
    for (int line = 0; line < 8; ++line) {
      deliveries.by_line[line] = by_line_[line].get();
    }
    deliveries.from_signal = from_signal_.get();
    deliveries.deferred = deferred_.get();
    return deliveries;
  }

 private:
  void run_handler(int line, bool in_signal) noexcept;

  Parts parts_;
  // A line asked again while its handler ran: the main line gets its next instruction first,
  // the one after instruction number `deferred_at_`.
  SignalShared<bool> deferred_to_next_instruction_{false};
  SignalShared<std::uint64_t> deferred_at_{0};
  SignalShared<std::uint64_t> by_line_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  SignalShared<std::uint64_t> from_signal_{0};
  SignalShared<std::uint64_t> deferred_{0};
};

}  // namespace sim
