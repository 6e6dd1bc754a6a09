#pragma once

#include <cstdint>

#include "sim/chips/interrupt_controller.h"
#include "sim/chips/interval_timer.h"
#include "sim/core/clock.h"
#include "sim/core/cpu.h"
#include "sim/core/signal_shared.h"
#include "sim/dpmi/dpmi_host.h"
#include "sim/machine/host_signals.h"
#include "sim/machine/scheduler.h"
#include "sim/trace/trace.h"
#include "sim/vga/vga.h"

namespace sim {

// How an interrupt request reaches its handler. A request comes due at a machine time, and the
// instruction whose cost takes machine time past it serves it at its end; so it is taken only
// between two instructions of the main line, never inside a handler, at the same point in every
// run, and the handler that the vector holds runs on the main thread with the interrupt flag
// clear, as the processor would run it. Those runs are "deferred" (to the instruction's end).
//
// A main line that makes no instruction (a loop of its own on memory that a handler writes)
// never reaches such an end: the spin check finds it, machine time moves on to the next
// request, and the handler runs inside the check's signal handler, interrupting the main line
// where it is ("from the signal").
class InterruptDelivery {
 public:
  struct Deliveries {
    std::uint64_t by_line[8] = {};
    std::uint64_t from_signal = 0;  // run inside the spin check, the main line interrupted
    std::uint64_t deferred = 0;     // run on the main line at the end of an operation or at STI
  };

  // What the delivery works with: the processor it interrupts, the controller whose requests it
  // takes, the vectors it finds the handlers in, the scheduler that brings the devices up to the
  // present before each delivery, and what it reads of the rest.
  struct Parts {
    Processor& processor;
    InterruptController& pic;
    const DpmiHost& dpmi;
    Scheduler& scheduler;
    Clock& clock;
    Trace& trace;
    const HostSignals& host;
    const IntervalTimer& pit;
    const Vga& vga;  // its window's instructions, and when its beam's fetch is next due
  };

  constexpr explicit InterruptDelivery(const Parts& parts) noexcept : parts_(parts) {}
  InterruptDelivery(const InterruptDelivery&) = delete;
  InterruptDelivery& operator=(const InterruptDelivery&) = delete;

  // Halted, a signal finds nothing to do and a held request is dropped: from power-off, and
  // while the machine is rebuilt or shut down.
  bool halted() const noexcept { return halted_.get(); }
  // Whether the IRQ signal's handler is what runs the machine now, rather than the main line.
  bool in_signal() const noexcept { return in_signal_.get(); }
  void halt() noexcept { halted_.set(true); }
  // Nothing deferred, nothing counted yet; halted until start().
  void reset() noexcept;
  void start() noexcept { halted_.set(false); }

  // Between two instructions of the main line, no handler running.
  bool between_instructions() const noexcept;

  // At the end of an instruction that found a request held: delivers what may be delivered.
  void serve_held_requests() noexcept;

  // The spin check's signal: a main line between two instructions that has made none since the
  // previous check runs a loop of its own. It is said in the trace (`spin`), machine time moves
  // on to the next request, and what is due is delivered.
  void on_spin_check() noexcept;
  // What the check does when it finds the main line spinning (tests call it at chosen moments):
  // nothing inside an instruction or a handler.
  void on_main_line_spinning() noexcept;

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
  // The calls completed and the window accesses begun: what the main line has made, which the
  // spin check and the deferral rule compare. A window access counts as it begins, so a check that
  // lands inside one finds it made (cpu::begin_access).
  std::uint64_t instructions_completed() const noexcept;
  // Brings the devices up to the present and delivers what may be delivered.
  void serve() noexcept;
  bool deliver_one(std::uint8_t& lines_served) noexcept;
  void run_handler(int line) noexcept;

  Parts parts_;
  SignalShared<bool> halted_{true};
  SignalShared<bool> in_signal_{false};
  // Set while serve() delivers: a signal then only marks its request held.
  SignalShared<bool> serving_{false};
  // A line asked again while its handler ran: the main line gets its next instruction first,
  // the one after instruction number `deferred_at_`.
  SignalShared<bool> deferred_to_next_instruction_{false};
  SignalShared<std::uint64_t> deferred_at_{0};
  // instructions_completed() at the previous spin check.
  SignalShared<std::uint64_t> instructions_at_spin_check_{0};
  SignalShared<std::uint64_t> by_line_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  SignalShared<std::uint64_t> from_signal_{0};
  SignalShared<std::uint64_t> deferred_{0};
};

}  // namespace sim
