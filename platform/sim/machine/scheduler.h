#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sim/chips/interrupt_controller.h"
#include "sim/chips/interval_timer.h"
#include "sim/core/clock.h"
#include "sim/core/cpu.h"
#include "sim/core/signal_shared.h"
#include "sim/machine/interrupt_delivery.h"
#include "sim/machine/pacing.h"
#include "sim/monitor/monitor_connection.h"
#include "sim/trace/trace.h"
#include "sim/vga/video_window.h"

namespace sim {

// One poll of the machine's devices, between two instructions.
struct Poll {
  Nanoseconds now;
  // The due time that the poll before set is reached: this poll is the first boundary between
  // two instructions at or after it, the one a replay finds.
  bool at_due_time;
  // The spin check's signal handler runs the machine, rather than the main line.
  bool in_signal;
  // The frame the beam drew last is handed over as it stands, before a mode set or at the end:
  // it is copied even where an interrupt is about to be taken.
  bool frame_ends;
  const Processor& processor;
  const InterruptController& pic;

  // Whether an interrupt is to be taken right after this poll, as things stand now: a request
  // raised, the interrupt flag set and no handler running.
  bool interrupt_next() const noexcept {
    return processor.interrupts_enabled.get() && !processor.handler_running.get() &&
           pic.pending_line() != InterruptController::no_line;
  }
};

// When a scheduled part is next due: at a machine time, or `never`; and whether it also looks at
// every poll for what comes with no time of its own (input from outside the machine, the lines
// the beam has begun, a change of the raster's timing).
struct Due {
  Nanoseconds at = never;
  bool at_every_poll = false;
};

// A part of the machine with work at machine times of its own (a timer's edges, a retrace's
// frame, a replayed key): served at a poll that reaches its due time, it does what has come due
// by then and says when it is due next.
class Scheduled {
 public:
  virtual Due serve(const Poll& poll) noexcept = 0;

 protected:
  constexpr Scheduled() noexcept = default;
  ~Scheduled() = default;
};

// The machine's one scheduler: it runs the machine between two instructions. A poll holds the
// main line while the monitor's user has paused the machine, serves the scheduled parts that are
// due, in their order (the requests raised first, then what is taken from the picture between
// two instructions), paces machine time to the host's clock and sets the clock's next due time to
// the earliest that any of them named; then the interrupt delivery takes what may be delivered,
// and polls again after each handler. While the processor waits (HLT, a main line seen spinning)
// it runs machine time on from one due time to the next.
//
// A request comes due at a machine time, and the instruction whose cost takes machine time past
// it serves it at its end; so it is taken only between two instructions of the main line, never
// inside a handler, at the same point in every run. A main line that makes no instruction (a
// loop of its own on memory that a handler writes) never reaches such an end: the spin check
// finds it, machine time moves on to the next request, and the handler runs inside the check's
// signal handler, interrupting the main line where it is.
class Scheduler {
 public:
  // The parts that raise requests, served first, and those that take the picture, which an
  // interrupt about to be taken may hold back.
  struct Scheduled {
    std::array<sim::Scheduled*, 2> requests;
    std::array<sim::Scheduled*, 3> picture;
  };
  static constexpr std::size_t part_count = 5;

  // What the scheduler runs and reads.
  struct Parts {
    Clock& clock;
    const Processor& processor;
    const InterruptController& pic;
    const IntervalTimer& pit;  // its next edge bounds a wait
    Pacing& pacing;
    monitor::MonitorConnection& monitor;  // its user's pause and speed key
    InterruptDelivery& delivery;
    Trace& trace;
    const VideoWindow& window;  // its accesses are instructions of the main line
  };

  constexpr Scheduler(const Parts& parts, const Scheduled& scheduled) noexcept
      : parts_(parts),
        scheduled_{scheduled.requests[0], scheduled.requests[1], scheduled.picture[0],
                   scheduled.picture[1], scheduled.picture[2]} {}
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Halted, a signal finds nothing to do and a held request is dropped: from power-off, and
  // while the machine is rebuilt or shut down.
  bool halted() const noexcept { return halted_.get(); }
  void halt() noexcept { halted_.set(true); }
  // At power-on: nothing deferred or counted, every part due at the first poll, no HLT said yet;
  // halted until start().
  void reset() noexcept;
  void start() noexcept { halted_.set(false); }

  // Whether the spin check's signal handler is what runs the machine now, rather than the main
  // line.
  bool in_signal() const noexcept { return in_signal_.get(); }
  // Between two instructions of the main line, no handler running.
  bool between_instructions() const noexcept;

  // A part's work has changed outside its due times (a port access to its device): it is served
  // at the next poll, which the processor is asked for.
  void serve_at_next_poll(const sim::Scheduled& part) noexcept;

  // At the end of an instruction that found a request held: the devices brought up to the
  // present, and what may be delivered delivered.
  void serve_held_requests() noexcept;

  // Brings the devices up to the present: their requests raised at the interrupt controller, the
  // input that has come taken in, the monitor's frame copied, the machine paced, and the next due
  // time set.
  void poll() noexcept;

  // Before a mode set and at shut-down: the parts that take the picture are served with the
  // frame the beam drew last as it stands (Poll::frame_ends).
  void hand_over_frame() noexcept;

  // The processor waits (`halted`: an HLT; otherwise a main line seen spinning in a loop of its
  // own): machine time runs on from one due time to the next, the devices polled at each, until an
  // interrupt request is raised that can end the wait or the timer's next edge has passed (its
  // line masked), or nothing more is due. Paced, it takes as long on the host's clock. Then asks
  // for the main line's attention.
  void wait_for_request(bool halted) noexcept;

  // The spin check's signal: a main line between two instructions that has made none since the
  // previous check runs a loop of its own. It is said in the trace (`spin`), machine time moves
  // on to the next request, and what is due is delivered.
  void on_spin_check() noexcept;
  // What the check does when it finds the main line spinning (tests call it at chosen moments):
  // nothing inside an instruction or a handler.
  void on_main_line_spinning() noexcept;

 private:
  // The calls completed and the window accesses begun: what the main line has made, which the
  // spin check and the deferral rule compare. A window access counts as it begins, so a check that
  // lands inside one finds it made (cpu::begin_access).
  std::uint64_t instructions_completed() const noexcept;
  // Brings the devices up to the present and delivers what may be delivered.
  void serve() noexcept;
  // The monitor's host keys at a poll: its user's pause, and the change between paced and unpaced
  // running.
  void follow_monitor_keys() noexcept;
  // Part `index` served at `poll` if it is due.
  void serve_if_due(std::size_t index, const Poll& poll) noexcept;
  Poll poll_now(bool frame_ends) const noexcept;

  Parts parts_;
  // In the order of a poll: the requests, then the picture.
  std::array<sim::Scheduled*, part_count> scheduled_;
  static constexpr std::size_t first_picture_part = 2;
  // Each part's next due time, and from when it is served: its due time, or every poll.
  std::array<Nanoseconds, part_count> due_{};
  std::array<Nanoseconds, part_count> served_from_{};
  bool halt_unserved_said_ = false;  // an HLT with interrupts disabled was said
  SignalShared<bool> halted_{true};
  SignalShared<bool> in_signal_{false};
  // Set while serve() delivers: a signal then only marks its request held.
  SignalShared<bool> serving_{false};
  // instructions_completed() at the previous spin check.
  SignalShared<std::uint64_t> instructions_at_spin_check_{0};
};

}  // namespace sim
