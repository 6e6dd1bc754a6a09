#pragma once

#include <array>
#include <cstddef>

#include "sim/chips/interrupt_controller.h"
#include "sim/chips/interval_timer.h"
#include "sim/core/clock.h"
#include "sim/core/cpu.h"
#include "sim/machine/pacing.h"
#include "sim/monitor/monitor_connection.h"

namespace sim {

// One poll of the machine's devices, between two instructions.
struct Poll {
  Nanoseconds now;
  // The due time that the poll before set is reached: this poll is the first boundary between
  // two instructions at or after it, the one a replay finds.
  bool at_due_time;
  // The interrupt delivery's signal handler runs the machine, rather than the main line.
  bool in_signal;
  const Processor& processor;
  const InterruptController& pic;

  // Whether an interrupt is to be taken right after this poll, as things stand now: a request
  // raised, the interrupt flag set and no handler running.
  bool interrupt_next() const noexcept {
    return processor.interrupts_enabled.get() && !processor.handler_running.get() &&
           pic.pending_line() != InterruptController::no_line;
  }
};

// A part of the machine with work at machine times of its own (a timer's edges, a retrace's
// frame, a replayed key): at every poll it does what has come due by then, and says when it is
// due next, or `never`.
class Scheduled {
 public:
  virtual Nanoseconds serve(const Poll& poll) noexcept = 0;

 protected:
  constexpr Scheduled() noexcept = default;
  ~Scheduled() = default;
};

// The machine's one scheduler. A poll holds the main line while the monitor's user has paused the
// machine, serves each scheduled part in its turn (the requests raised first, then what is taken
// from the picture between two instructions), paces machine time to the host's clock and sets
// the clock's next due time to the earliest that any of them named. While the processor waits
// (HLT, a main line seen spinning) it runs machine time on from one due time to the next.
class Scheduler {
 public:
  static constexpr std::size_t part_count = 5;
  using Parts = std::array<Scheduled*, part_count>;

  constexpr Scheduler(Clock& clock, const Processor& processor, const InterruptController& pic,
                      const IntervalTimer& pit, Pacing& pacing, monitor::MonitorConnection& monitor,
                      const Parts& parts) noexcept
      : clock_(clock),
        processor_(processor),
        pic_(pic),
        pit_(pit),
        pacing_(pacing),
        monitor_(monitor),
        parts_(parts) {}
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // At power-on: no HLT said yet.
  void reset() noexcept { halt_unserved_said_ = false; }

  // Brings the devices up to the present: their requests raised at the interrupt controller, the
  // input that has come taken in, the monitor's frame copied, the machine paced, and the next due
  // time set.
  void poll(bool in_signal) noexcept;

  // The processor waits (`halted`: an HLT; otherwise a main line seen spinning in a loop of its
  // own): machine time runs on from one due time to the next, the devices polled at each, until an
  // interrupt request is raised that can end the wait or the timer's next edge has passed (its
  // line masked), or nothing more is due. Paced, it takes as long on the host's clock. Then asks
  // for the main line's attention.
  void wait_for_request(bool halted, bool in_signal) noexcept;

 private:
  Clock& clock_;
  const Processor& processor_;
  const InterruptController& pic_;
  const IntervalTimer& pit_;
  Pacing& pacing_;
  monitor::MonitorConnection& monitor_;
  Parts parts_;
  bool halt_unserved_said_ = false;  // an HLT with interrupts disabled was said
};

}  // namespace sim
