#include "sim/machine/interrupt_delivery.h"

#include "sim/core/cpu.h"
#include "sim/machine/machine.h"

namespace sim {

void InterruptDelivery::reset() noexcept {
  halted_.set(true);
  in_signal_.set(false);
  serving_.set(false);
  deferred_to_next_instruction_.set(false);
  deferred_at_.set(0);
  instructions_at_return_.set(0);
  looping_before_handler_.set(false);
  taken_at_once_.set(false);
  for (SignalShared<std::uint64_t>& count : by_line_) {
    count.set(0);
  }
  from_signal_.set(0);
  deferred_.set(0);
}

bool InterruptDelivery::between_instructions() const noexcept {
  return !machine_.instruction_in_progress() && !machine_.processor.handler_running.get() &&
         !serving_.get();
}

std::uint64_t InterruptDelivery::instructions_completed() const noexcept {
  const VideoWindow& window = machine_.vga.window();
  return (machine_.processor.call_sequence >> 1) + window.stores() + window.loads();
}

InterruptDelivery::Deliveries InterruptDelivery::deliveries() const noexcept {
  Deliveries deliveries;
  for (int line = 0; line < 8; ++line) {
    deliveries.by_line[line] = by_line_[line].get();
  }
  deliveries.from_signal = from_signal_.get();
  deliveries.deferred = deferred_.get();
  return deliveries;
}

void InterruptDelivery::serve() noexcept {
  if (halted_.get()) {
    cpu::request_held = 0;
    return;
  }
  serving_.set(true);
  std::uint8_t lines_served = 0;
  for (;;) {
    // The doorbell is cleared before the devices are polled, never after: a request that comes
    // during the poll rings it again and is served by the next round.
    cpu::request_held = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    machine_.poll_devices();
    if (!deliver_one(lines_served)) {
      break;
    }
  }
  serving_.set(false);
}

void InterruptDelivery::serve_held_requests() noexcept {
  // Inside a handler, or while serve() delivers, the delivery loop already running takes the
  // request when the handler returns.
  while (cpu::request_held != 0 && between_instructions() && !in_signal_.get()) {
    if (deferred_to_next_instruction_.get() && instructions_completed() == deferred_at_.get()) {
      return;  // held for the end of the next instruction
    }
    deferred_to_next_instruction_.set(false);
    if (machine_.trace.wants_flush()) {
      machine_.trace.flush();
    }
    serve();
  }
}

bool InterruptDelivery::deliver_one(std::uint8_t& lines_served) noexcept {
  const Processor& processor = machine_.processor;
  if (!processor.interrupts_enabled.get() || processor.handler_running.get()) {
    return false;
  }
  const int line = machine_.pic.pending_line();
  if (line == InterruptController::no_line) {
    return false;
  }
  const auto bit = static_cast<std::uint8_t>(1u << line);
  if (line == 0 && (lines_served & bit) != 0) {
    // The timer came again while its handler ran: a period shorter than the handler. The main
    // line makes progress first, as a processor executes an instruction after the IRET, so the
    // request waits for the end of the next instruction or for a signal a moment from now.
    // A main line that made no instruction between the handler before this one and this one
    // runs a loop of its own, and the request is taken at once, every other time: a PC would
    // take it after one instruction of that loop, and the signal's moment, some tens of
    // microseconds after a long handler, must not come between a frame timer handler that
    // returned at a retrace and its next run, which must find that retrace (about 64 us) to
    // restart the timer at it.
    if (!looping_before_handler_.get() || taken_at_once_.get()) {
      taken_at_once_.set(false);
      deferred_to_next_instruction_.set(true);
      deferred_at_.set(instructions_completed());
      cpu::request_attention();
      if (!clock::stepped()) {
        machine_.host.arm_timer(machine_time());
      }
      return false;
    }
    taken_at_once_.set(true);
  } else if (line == 0) {
    taken_at_once_.set(false);
  }
  lines_served = static_cast<std::uint8_t>(lines_served | bit);
  machine_.pic.acknowledge(line);
  run_handler(line);
  return true;
}

void InterruptDelivery::run_handler(int line) noexcept {
  const platform::HandlerAddress handler =
      machine_.dpmi.get_vector(static_cast<std::uint8_t>(8 + line));
  TraceEvent event{.kind = TraceEvent::Kind::irq_enter,
                   .fields = TraceEvent::Irq{.line = static_cast<std::uint8_t>(line)}};
  machine_.record(event);

  // Inside the signal handler both IRQ signals are already blocked; on the main line they are
  // blocked here, so that a late signal cannot even start to break into the handler.
  const bool on_main_line = !in_signal_.get();
  const bool block_signals = on_main_line && machine_.host.installed();
  const sigset_t irq_signals = machine_.host.irq_signals();
  if (block_signals) {
    pthread_sigmask(SIG_BLOCK, &irq_signals, nullptr);
  }
  by_line_[line].increment();
  (on_main_line ? deferred_ : from_signal_).increment();

  Processor& processor = machine_.processor;
  processor.handler_running.set(true);
  processor.interrupts_enabled.set(false);
  if (handler.entry != nullptr) {
    looping_before_handler_.set(instructions_completed() == instructions_at_return_.get());
    handler.entry();
  }
  instructions_at_return_.set(instructions_completed());
  processor.interrupts_enabled.set(true);  // the IRET restores the flags of the interrupted code
  processor.handler_running.set(false);

  if (block_signals) {
    pthread_sigmask(SIG_UNBLOCK, &irq_signals, nullptr);
  }
  event.kind = TraceEvent::Kind::irq_return;
  machine_.record(event);
}

void InterruptDelivery::on_signal() noexcept {
  if (halted_.get()) {
    return;
  }
  if (!between_instructions()) {
    cpu::request_attention();  // the instruction's end, or the handler's return, serves it
    return;
  }
  // The main line is between two instructions: the interrupt is taken now. A signal is also the
  // "moment from now" that a deferred request waits for, so it serves that too.
  in_signal_.set(true);
  deferred_to_next_instruction_.set(false);
  do {
    serve();
  } while (cpu::request_held != 0 && !deferred_to_next_instruction_.get());
  in_signal_.set(false);
}

void InterruptDelivery::step_to(Nanoseconds time) {
  // From inside an instruction or a handler nothing can be delivered now; the time still passes.
  if (halted_.get() || !between_instructions()) {
    clock::advance_to(time);
    return;
  }
  for (Nanoseconds edge = machine_.pit.next_edge(); edge <= time; edge = machine_.pit.next_edge()) {
    clock::advance_to(edge);
    deferred_to_next_instruction_.set(false);
    cpu::request_attention();
    serve_held_requests();
  }
  clock::advance_to(time);
  deferred_to_next_instruction_.set(false);
  cpu::request_attention();
  serve_held_requests();
}

}  // namespace sim
