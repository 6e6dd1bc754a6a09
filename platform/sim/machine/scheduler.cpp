#include "sim/machine/scheduler.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace sim {

void Scheduler::reset() noexcept {
  halted_.set(true);
  in_signal_.set(false);
  serving_.set(false);
  instructions_at_spin_check_.set(0);
  parts_.delivery.reset();
  due_.fill(0);
  served_from_.fill(0);
  halt_unserved_said_ = false;
}

bool Scheduler::between_instructions() const noexcept {
  // A window access, over in nanoseconds, is never found under way by the spin check: it counts
  // itself as it begins (cpu::begin_access).
  return !cpu::in_progress(parts_.processor.call_sequence) &&
         !parts_.processor.handler_running.get() && !serving_.get();
}

std::uint64_t Scheduler::instructions_completed() const noexcept {
  return (parts_.processor.call_sequence >> 1) + parts_.window.stores() + parts_.window.loads();
}

void Scheduler::serve_at_next_poll(const sim::Scheduled& part) noexcept {
  for (std::size_t index = 0; index < part_count; ++index) {
    if (scheduled_[index] == &part) {
      served_from_[index] = 0;
    }
  }
  cpu::request_attention();
}

void Scheduler::serve() noexcept {
  if (halted_.get()) {
    cpu::doorbell.clear();
    return;
  }
  serving_.set(true);
  std::uint8_t lines_served = 0;
  for (;;) {
    // The doorbell is cleared before the devices are polled, never after: a request that comes
    // during the poll rings it again and is served by the next round.
    cpu::doorbell.clear();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    poll();
    if (!parts_.delivery.deliver_one(lines_served, instructions_completed(), in_signal_.get())) {
      break;
    }
  }
  serving_.set(false);
}

void Scheduler::serve_held_requests() noexcept {
  // Inside a handler, or while serve() delivers, the delivery loop already running takes the
  // request when the handler returns.
  while (cpu::request_held() && between_instructions() && !in_signal_.get()) {
    if (parts_.delivery.held_for_next_instruction(instructions_completed())) {
      return;  // held for the end of the next instruction
    }
    parts_.delivery.main_line_moved_on();
    if (parts_.trace.wants_flush()) {
      parts_.trace.flush();
    }
    serve();
  }
}

void Scheduler::follow_monitor_keys() noexcept {
  if (parts_.clock.stepped()) {
    return;
  }
  // A pause, after which the host's clock and machine time correspond afresh.
  monitor::MonitorConnection& monitor = parts_.monitor;
  const Nanoseconds paused_before = monitor.stood_still_ns();
  monitor.wait_while_paused();
  if (monitor.stood_still_ns() != paused_before) {
    parts_.pacing.restart(parts_.clock.now());
  }
  if (monitor.take_speed_toggle()) {
    parts_.pacing.toggle_unpaced(parts_.clock.now());
  }
}

Poll Scheduler::poll_now(bool frame_ends) const noexcept {
  const Nanoseconds now = parts_.clock.now();
  return Poll{.now = now,
              .at_due_time = now >= parts_.clock.next_due(),
              .in_signal = in_signal_.get(),
              .frame_ends = frame_ends,
              .processor = parts_.processor,
              .pic = parts_.pic};
}

void Scheduler::serve_if_due(std::size_t index, const Poll& poll) noexcept {
  if (poll.now < served_from_[index]) {
    return;
  }
  const Due due = scheduled_[index]->serve(poll);
  due_[index] = due.at;
  served_from_[index] = due.at_every_poll ? 0 : due.at;
}

void Scheduler::poll() noexcept {
  follow_monitor_keys();
  const Poll poll = poll_now(false);
  for (std::size_t index = 0; index < part_count; ++index) {
    serve_if_due(index, poll);
  }
  monitor::MonitorConnection& monitor = parts_.monitor;
  const Nanoseconds held_before_step = monitor.stood_still_ns();
  monitor.wait_while_paused();  // a frame step ends where its frame was copied
  if (!parts_.clock.stepped() && monitor.stood_still_ns() != held_before_step) {
    parts_.pacing.restart(poll.now);
  }
  const Nanoseconds next_pacing = parts_.clock.stepped() ? never : parts_.pacing.pace(poll.now);
  parts_.clock.set_next_due(std::min(*std::min_element(due_.begin(), due_.end()), next_pacing));
}

void Scheduler::hand_over_frame() noexcept {
  const Poll poll = poll_now(true);
  Nanoseconds next_due = parts_.clock.next_due();
  for (std::size_t index = first_picture_part; index < part_count; ++index) {
    served_from_[index] = 0;
    serve_if_due(index, poll);
    next_due = std::min(next_due, due_[index]);
  }
  parts_.clock.set_next_due(next_due);
}

void Scheduler::wait_for_request(bool halted) noexcept {
  const Nanoseconds timer_edge = parts_.pit.next_edge();
  poll();
  // An HLT with interrupts disabled cannot be ended by a pending request: time runs on to the
  // timer's next edge, as for a tick that is not taken, so that a loop around the HLT moves time
  // rather than spin the host's processor. A program that waits so is told once.
  const Processor& processor = parts_.processor;
  const bool served =
      !halted || (processor.interrupts_enabled.get() && !processor.handler_running.get());
  if (!served && !halt_unserved_said_) {
    halt_unserved_said_ = true;
    constexpr char line[] =
        "blitmark: the program halts with interrupts disabled (HLT after a CLI, or in a "
        "handler), where no interrupt can end the wait; each halt lasts to the timer's next "
        "tick\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
  }
  while ((!served || parts_.pic.pending_line() == InterruptController::no_line) &&
         parts_.clock.now() < timer_edge) {
    const Nanoseconds due = parts_.clock.next_due();
    if (due == never) {
      break;
    }
    parts_.clock.advance_to(due);
    poll();
  }
  cpu::request_attention();
}

void Scheduler::on_spin_check() noexcept {
  if (halted_.get()) {
    return;
  }
  const std::uint64_t completed = instructions_completed();
  const bool spinning = completed == instructions_at_spin_check_.get();
  instructions_at_spin_check_.set(completed);
  if (spinning) {
    on_main_line_spinning();
  }
}

void Scheduler::on_main_line_spinning() noexcept {
  if (halted_.get() || !between_instructions() || in_signal_.get()) {
    return;
  }
  in_signal_.set(true);
  TraceEvent event{};
  event.kind = TraceEvent::Kind::spin;
  parts_.trace.record(event);
  parts_.delivery.main_line_moved_on();
  if (parts_.pit.next_edge() != never) {
    wait_for_request(false);
  }
  cpu::request_attention();
  do {
    serve();
  } while (cpu::request_held() && !parts_.delivery.deferred_to_next_instruction());
  // The handlers' own instructions are not the main line's.
  instructions_at_spin_check_.set(instructions_completed());
  in_signal_.set(false);
}

}  // namespace sim
