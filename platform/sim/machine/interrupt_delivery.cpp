#include "sim/machine/interrupt_delivery.h"

namespace sim {

void InterruptDelivery::reset() noexcept {
  deferred_to_next_instruction_.set(false);
  deferred_at_.set(0);
  for (SignalShared<std::uint64_t>& count : by_line_) {
    count.set(0);
  }
  from_signal_.set(0);
  deferred_.set(0);
}

bool InterruptDelivery::deliver_one(std::uint8_t& lines_served, std::uint64_t instructions,
                                    bool in_signal) noexcept {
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
    deferred_at_.set(instructions);
    cpu::request_attention();
    return false;
  }
  lines_served = static_cast<std::uint8_t>(lines_served | bit);
  parts_.pic.acknowledge(line);
  run_handler(line, in_signal);
  return true;
}

void InterruptDelivery::run_handler(int line, bool in_signal) noexcept {
  const VectorHandler handler = parts_.dpmi.get_vector(static_cast<std::uint8_t>(8 + line));
  TraceEvent event{.kind = TraceEvent::Kind::irq_enter,
                   .fields = TraceEvent::Irq{.line = static_cast<std::uint8_t>(line)}};
  parts_.trace.record(event);

  // Inside the signal handler both IRQ signals are already blocked; on the main line they are
  // blocked here, so that a late signal cannot even start to break into the handler.
  const bool block_signals = !in_signal && parts_.host.installed();
  const sigset_t irq_signals = parts_.host.irq_signals();
  if (block_signals) {
    pthread_sigmask(SIG_BLOCK, &irq_signals, nullptr);
  }
  by_line_[line].increment();
  (in_signal ? from_signal_ : deferred_).increment();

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

}  // namespace sim
