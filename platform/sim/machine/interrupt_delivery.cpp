#include "sim/machine/interrupt_delivery.h"

namespace sim {

void InterruptDelivery::reset() noexcept {
  halted_.set(true);
  in_signal_.set(false);
  serving_.set(false);
  deferred_to_next_instruction_.set(false);
  deferred_at_.set(0);
  instructions_at_spin_check_.set(0);
  for (SignalShared<std::uint64_t>& count : by_line_) {
    count.set(0);
  }
  from_signal_.set(0);
  deferred_.set(0);
}

bool InterruptDelivery::between_instructions() const noexcept {
  // A window access, over in nanoseconds, is never found under way by the spin check: it counts
  // itself as it begins (cpu::begin_access).
  return !cpu::in_progress(parts_.processor.call_sequence) &&
         !parts_.processor.handler_running.get() && !serving_.get();
}

std::uint64_t InterruptDelivery::instructions_completed() const noexcept {
  const VideoWindow& window = parts_.vga.window();
  return (parts_.processor.call_sequence >> 1) + window.stores() + window.loads();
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
    parts_.scheduler.poll(in_signal_.get());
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
    if (parts_.trace.wants_flush()) {
      parts_.trace.flush();
    }
    serve();
  }
}

bool InterruptDelivery::deliver_one(std::uint8_t& lines_served) noexcept {
  const Processor& processor = parts_.processor;
  if (!processor.interrupts_enabled.get() || processor.handler_running.get()) {
    return false;
  }
  const int line = parts_.pic.pending_line();
  if (line == InterruptController::no_line) {
    return false;
  }
  const auto bit = static_cast<std::uint8_t>(1u << line);
  if (line == 0 && (lines_served & bit) != 0) {
    // The timer came again while its handler ran: a period shorter than the handler. The main
    // line makes progress first, as a processor executes an instruction after the IRET, so the
    // request waits for the end of the next instruction, or for the spin check of a main line
    // that makes none.
    deferred_to_next_instruction_.set(true);
    deferred_at_.set(instructions_completed());
    cpu::request_attention();
    return false;
  }
  lines_served = static_cast<std::uint8_t>(lines_served | bit);
  parts_.pic.acknowledge(line);
  run_handler(line);
  return true;
}

void InterruptDelivery::run_handler(int line) noexcept {
  const platform::HandlerAddress handler =
      parts_.dpmi.get_vector(static_cast<std::uint8_t>(8 + line));
  TraceEvent event{.kind = TraceEvent::Kind::irq_enter,
                   .fields = TraceEvent::Irq{.line = static_cast<std::uint8_t>(line)}};
  parts_.trace.record(event);

  // Inside the signal handler both IRQ signals are already blocked; on the main line they are
  // blocked here, so that a late signal cannot even start to break into the handler.
  const bool on_main_line = !in_signal_.get();
  const bool block_signals = on_main_line && parts_.host.installed();
  const sigset_t irq_signals = parts_.host.irq_signals();
  if (block_signals) {
    pthread_sigmask(SIG_BLOCK, &irq_signals, nullptr);
  }
  by_line_[line].increment();
  (on_main_line ? deferred_ : from_signal_).increment();

  Processor& processor = parts_.processor;
  processor.handler_running.set(true);
  processor.interrupts_enabled.set(false);
  if (handler.entry != nullptr) {
    handler.entry();
  }
  processor.interrupts_enabled.set(true);  // the IRET restores the flags of the interrupted code
  processor.handler_running.set(false);

  if (block_signals) {
    pthread_sigmask(SIG_UNBLOCK, &irq_signals, nullptr);
  }
  event.kind = TraceEvent::Kind::irq_return;
  parts_.trace.record(event);
}

void InterruptDelivery::on_spin_check() noexcept {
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

void InterruptDelivery::on_main_line_spinning() noexcept {
  if (halted_.get() || !between_instructions() || in_signal_.get()) {
    return;
  }
  in_signal_.set(true);
  TraceEvent event{};
  event.kind = TraceEvent::Kind::spin;
  parts_.trace.record(event);
  deferred_to_next_instruction_.set(false);
  if (parts_.pit.next_edge() != never) {
    parts_.scheduler.wait_for_request(false, true);
  }
  cpu::request_attention();
  do {
    serve();
  } while (cpu::request_held != 0 && !deferred_to_next_instruction_.get());
  // The handlers' own instructions are not the main line's.
  instructions_at_spin_check_.set(instructions_completed());
  in_signal_.set(false);
}

}  // namespace sim
