#pragma once

#include <cstdint>

#include "sim/core/clock.h"
#include "sim/core/signal_shared.h"

namespace sim {

class Machine;

// How an interrupt request reaches its handler. A request arrives as a signal on the main
// thread, or is found held at the end of an instruction; either way it is taken only between
// two instructions of the main line, never inside a handler, and the handler that the vector
// holds runs on the main thread with the interrupt flag clear, as the processor would run it.
//
// A handler started inside the signal handler interrupts the main line wherever it is; one that
// must wait (the main line was inside an instruction, the flag was clear, a handler was
// running) runs on the main line when that ends, which is a delivery "deferred".
class InterruptDelivery {
 public:
  struct Deliveries {
    std::uint64_t by_line[8] = {};
    std::uint64_t from_signal = 0;  // run inside the signal handler, the main line interrupted
    std::uint64_t deferred = 0;     // run on the main line at the end of an operation or at STI
  };

  constexpr explicit InterruptDelivery(Machine& machine) noexcept : machine_(machine) {}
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

  // The IRQ signal arrived.
  void on_signal() noexcept;

  // Stepped clock: advances to `time`, delivering every interrupt at its time.
  void step_to(Nanoseconds time);

  Deliveries deliveries() const noexcept;

 private:
  std::uint64_t instructions_completed() const noexcept;
  // Brings the devices up to the present and delivers what may be delivered.
  void serve() noexcept;
  bool deliver_one(std::uint8_t& lines_served) noexcept;
  void run_handler(int line) noexcept;

  Machine& machine_;
  SignalShared<bool> halted_{true};
  SignalShared<bool> in_signal_{false};
  // Set while serve() delivers: a signal then only marks its request held.
  SignalShared<bool> serving_{false};
  // A line asked again while its handler ran: the main line gets its next instruction first,
  // the one after instruction number `deferred_at_`.
  SignalShared<bool> deferred_to_next_instruction_{false};
  SignalShared<std::uint64_t> deferred_at_{0};
  // instructions_completed() when the last handler returned (handlers never nest, so what
  // completes before the next one begins is the main line's); whether the main line had made
  // none when the last handler began, so that it runs a loop of its own; and whether the
  // timer's last request was taken at once on its handler's return, so that the next one waits
  // for the main line.
  SignalShared<std::uint64_t> instructions_at_return_{0};
  SignalShared<bool> looping_before_handler_{false};
  SignalShared<bool> taken_at_once_{false};
  SignalShared<std::uint64_t> by_line_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  SignalShared<std::uint64_t> from_signal_{0};
  SignalShared<std::uint64_t> deferred_{0};
};

}  // namespace sim
