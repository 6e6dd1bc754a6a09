/*
 * Sets up, drives and reads the process's one machine for tests. Call power_on first: the other
 * controls reach the machine through machine(), which would otherwise power it on with a program's
 * settings. step_to walks the clock from one device event to the next and has the scheduler serve
 * requests at each, while typed bytes enter by the machine's input or the terminal's and ask for
 * attention. The terminal controls work by changing the hooks that the terminal keyboard holds.
 */
#include "sim/testing/testing.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "sim/core/cpu.h"
#include "sim/host/host_threads.h"

namespace sim::testing {

// Goes through made_machine, which does not power the machine on by itself, so these options are
// the ones it starts with. A trace path wins over capture: with both set, the trace goes to the
// file only.
void power_on(const Options& options) {
  made_machine().power_on(
      PowerOnOptions{.stepped_clock = options.clock == Clock::Kind::stepped,
                     .trace_path = options.trace_path,
                     .capture_trace = options.capture_trace && options.trace_path == nullptr,
                     .terminal_keyboard = options.terminal_keyboard,
                     .profile = find_machine_profile(options.machine),
                     .window_access_ns = options.window_access_ns,
                     .speed = options.speed,
                     .monitor_window = options.monitor_window,
                     .record_path = options.record_path,
                     .replay_path = options.replay_path,
                     .frames = options.frames});
}

void step(Nanoseconds duration) {
  step_to(machine().clock.now() + duration);
}

void step_to(Nanoseconds time) {
  Machine& m = machine();
  Scheduler& scheduler = m.scheduler;
  // From inside an instruction or a handler nothing can be delivered now; the time still passes.
  if (scheduler.halted() || !scheduler.between_instructions()) {
    m.clock.advance_to(time);
    return;
  }
  // The timer's edges and the adapter's looks at the beam, each at its time, as if the main line
  // moved on to each.
  const auto next_event = [&m] {
    // Whichever device is due first, so that the two kinds of event are met in order of time.
    return std::min(m.pit.next_edge(), m.vga.display().next_fetch_due());
  };
  // The clock moves before the requests are served, so a handler run here reads the event's own
  // time.
  const auto deliver_at = [&m, &scheduler](Nanoseconds at) {
    m.clock.advance_to(at);
    m.interrupts.main_line_moved_on();
    cpu::request_attention();
    scheduler.serve_held_requests();
  };
  // The next event is asked for again after every delivery, because a handler may have
  // reprogrammed the timer. With events at 40 and 90 and a target of 100, deliveries happen at 40,
  // at 90 and, after the loop, at 100.
  for (Nanoseconds edge = next_event(); edge <= time; edge = next_event()) {
    deliver_at(edge);
  }
  deliver_at(time);
}

void inject_keyboard_byte(std::uint8_t byte) {
  Machine& m = machine();
  // Stays open until the function returns, so attention is asked for while the instruction still
  // runs, and an interrupt raised by the byte waits for its end.
  cpu::Instruction instruction{m.processor};
  m.take_input(byte, m.clock.now());
  cpu::request_attention();
}

void type_on_terminal(std::uint8_t byte) {
  machine().terminal_keyboard.hand_over(byte);
  cpu::request_attention();  // as the reader's signal asks for it
}

void inject_keyboard_bytes(std::initializer_list<std::uint8_t> bytes) {
  // Every byte is an instruction of its own, which lets the interrupt of one be served before the
  // next arrives.
  for (const std::uint8_t byte : bytes) {
    inject_keyboard_byte(byte);
  }
}

void shut_down() {
  machine().shut_down();
}

InterruptController::State pic_registers() {
  return machine().pic.state();
}

IntervalTimer::State timer_state() {
  return machine().pit.state();
}

// Covers the timer alone; step_to also stops where the display's next fetch is due.
Nanoseconds next_timer_edge() {
  return machine().pit.next_edge();
}

KeyboardController::State keyboard_state() {
  return machine().keyboard.state();
}

platform::HandlerAddress vector(std::uint8_t number) {
  const VectorHandler handler = machine().dpmi.get_vector(number);
  return platform::HandlerAddress{.selector = handler.selector, .entry = handler.entry};
}

std::uint32_t bios_tick_count() {
  return machine().bios_data.tick_count.load(std::memory_order_relaxed);
}

bool interrupts_enabled() {
  return machine().processor.interrupts_enabled.get();
}

Machine::Deliveries deliveries() {
  return machine().interrupts.deliveries();
}

int alias_count() {
  return machine().dpmi.alias_count();
}

// Relies on the newline that Trace::flush puts after every line. For "a\nb\n" the finds give 1 and
// 3, the pieces are "a" and "b", and start ends at 4, the size. An empty trace gives no lines.
std::vector<std::string> take_trace() {
  const std::string text = machine().trace.take_lines();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> take_trace_events() {
  std::vector<std::string> lines = take_trace();
  for (std::string& line : lines) {
    // The stamp ends at the first space: in "1500 irq 0 enter" that is index 4, so five characters
    // go and "irq 0 enter" stays.
    line.erase(0, line.find(' ') + 1);
  }
  return lines;
}

LongInstruction::LongInstruction() noexcept {
  cpu::begin_instruction(machine().processor.call_sequence);
}

LongInstruction::~LongInstruction() {
  cpu::end_instruction(machine().processor.call_sequence);
}

void spin_check() {
  machine().scheduler.on_spin_check();
}

namespace {

constexpr int restore_hold_ms = 10'000;

// Sees only signals that are blocked when they arrive, since an unblocked one is delivered instead
// of staying pending. Comparing with 1 also passes over numbers for which sigismember reports an
// error.
bool any_pending(const sigset_t& signals) noexcept {
  sigset_t pending{};
  sigpending(&pending);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&pending, signal) == 1 && sigismember(&signals, signal) == 1) {
      return true;
    }
  }
  return false;
}

void hold_until_terminal_signal(const sigset_t& terminal_signals) noexcept {
  const char note[] = "terminal restore held\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, note, sizeof note - 1);
  // Converted to Nanoseconds before multiplying: the product is 10,000,000,000, too large for a
  // 32-bit int.
  const Nanoseconds until = host::now_ns() + Nanoseconds{restore_hold_ms} * 1'000'000;
  // Looking does not consume the signal, so it is still pending when the restore goes on. The
  // deadline keeps a test whose signal never comes from hanging.
  while (!any_pending(terminal_signals) && host::now_ns() < until) {
    host::sleep_ms(1);
  }
}

// Reads the hooks, changes them and sets them back whole, so that a hook set by an earlier control
// survives the next one.
void change_terminal_hooks(void (*change)(TerminalKeyboard::TestHooks&)) {
  TerminalKeyboard& terminal = machine().terminal_keyboard;
  TerminalKeyboard::TestHooks hooks = terminal.test_hooks();
  change(hooks);
  terminal.set_test_hooks(hooks);
}

}  // namespace

void hold_terminal_restore_until_signal() {
  change_terminal_hooks([](TerminalKeyboard::TestHooks& hooks) {
    hooks.before_restore = hold_until_terminal_signal;
  });
}

void say_when_the_terminal_is_taken() {
  change_terminal_hooks([](TerminalKeyboard::TestHooks& hooks) {
    hooks.after_take = []() noexcept {
      constexpr char line[] = "terminal taken\n";
      [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line, sizeof line - 1);
    };
  });
}

void refuse_giving_back_typed_ahead() {
  change_terminal_hooks(
      [](TerminalKeyboard::TestHooks& hooks) { hooks.refuse_giving_back = true; });
}

void spin_check_finds_the_main_line_spinning() {
  machine().scheduler.on_main_line_spinning();
}

}  // namespace sim::testing
