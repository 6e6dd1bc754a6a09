#include "sim/machine/scheduler.h"

#include <unistd.h>

#include <algorithm>

namespace sim {

void Scheduler::poll(bool in_signal) noexcept {
  if (!clock_.stepped()) {
    // The monitor's host keys: a pause, after which the host's clock and machine time
    // correspond afresh, and the change between paced and unpaced running.
    const Nanoseconds paused_before = monitor_.stood_still_ns();
    monitor_.wait_while_paused();
    if (monitor_.stood_still_ns() != paused_before) {
      pacing_.restart(clock_.now());
    }
    if (monitor_.take_speed_toggle()) {
      pacing_.toggle_unpaced(clock_.now());
    }
  }
  const Nanoseconds now = clock_.now();
  const Poll poll{.now = now,
                  .at_due_time = now >= clock_.next_due(),
                  .in_signal = in_signal,
                  .processor = processor_,
                  .pic = pic_};
  Nanoseconds next_due = never;
  for (Scheduled* part : parts_) {
    next_due = std::min(next_due, part->serve(poll));
  }
  const Nanoseconds held_before_step = monitor_.stood_still_ns();
  monitor_.wait_while_paused();  // a frame step ends where its frame was copied
  if (!clock_.stepped() && monitor_.stood_still_ns() != held_before_step) {
    pacing_.restart(now);
  }
  const Nanoseconds next_pacing = clock_.stepped() ? never : pacing_.pace(now);
  clock_.set_next_due(std::min(next_due, next_pacing));
}

void Scheduler::wait_for_request(bool halted, bool in_signal) noexcept {
  const Nanoseconds timer_edge = pit_.next_edge();
  poll(in_signal);
  // An HLT with interrupts disabled cannot be ended by a pending request: time runs on to the
  // timer's next edge, as for a tick that is not taken, so that a loop around the HLT moves time
  // rather than spin the host's processor. A program that waits so is told once.
  const bool served =
      !halted || (processor_.interrupts_enabled.get() && !processor_.handler_running.get());
  if (!served && !halt_unserved_said_) {
    halt_unserved_said_ = true;
    constexpr char line[] =
        "blitmark: the program halts with interrupts disabled (HLT after a CLI, or in a "
        "handler), where no interrupt can end the wait; each halt lasts to the timer's next "
        "tick\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
  }
  while ((!served || pic_.pending_line() == InterruptController::no_line) &&
         clock_.now() < timer_edge) {
    const Nanoseconds due = clock_.next_due();
    if (due == never) {
      break;
    }
    clock_.advance_to(due);
    poll(in_signal);
  }
  cpu::request_attention();
}

}  // namespace sim
