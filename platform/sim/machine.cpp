#include "sim/machine.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "sim/cpu.h"
#include "sim/monitor/monitor.h"
#include "sim/system_handlers.h"
#include "sim/terminal_keyboard.h"

// Start of the executable's image, defined by the GNU linker.
extern "C" const char __executable_start[] __attribute__((weak));

namespace sim {

namespace detail {

constinit Machine the_machine{};

void power_on_for_program() {
  the_machine.power_on(PowerOnOptions{.monitor_window = monitor::asked_for()});
}

}  // namespace detail

constinit VideoWindow& video_window = detail::the_machine.vga.window();

Vga& vga() noexcept {
  return detail::the_machine.vga;
}

namespace {

// However late a timer signal comes, the POSIX timer is armed no sooner than this from now, so
// a count of 1 or 2 (a period of a microsecond or two) slows the program down, as it would on
// the real machine, without flooding the process with signals.
constexpr Nanoseconds shortest_timer_arm_ns = 20'000;

void irq_signal_handler(int) {
  const int saved_errno = errno;
  detail::the_machine.on_irq_signal();
  errno = saved_errno;
}

void at_process_exit() {
  detail::the_machine.shut_down();
}

void after_fork() {
  detail::the_machine.after_fork_in_child();
}

sigset_t irq_signal_set(int timer_signal, int keyboard_signal) {
  sigset_t set{};
  sigemptyset(&set);
  sigaddset(&set, timer_signal);
  sigaddset(&set, keyboard_signal);
  return set;
}


// The profile that BLITMARK_MACHINE names. An unknown name ends the program before it has done
// anything, with the names it could have given.
const MachineProfile& profile_from_environment() {
  const char* name = std::getenv("BLITMARK_MACHINE");
  if (const MachineProfile* profile = find_machine_profile(name)) {
    return *profile;
  }
  std::size_t count = 0;
  const MachineProfile* profiles = machine_profiles(count);
  std::fprintf(stderr, "blitmark: unknown machine profile BLITMARK_MACHINE=%s; known profiles:",
               name);
  for (std::size_t i = 0; i < count; ++i) {
    std::fprintf(stderr, " %s", profiles[i].name);
  }
  std::fputc('\n', stderr);
  std::exit(1);
}

// What a window access costs on the profile's bus, or `every_access_ns` for each access when a
// test gives one.
VideoWindow::Costs window_costs(const MachineProfile& profile, Nanoseconds every_access_ns) {
  if (every_access_ns != 0) {
    return {every_access_ns, every_access_ns, every_access_ns, every_access_ns};
  }
  return {.store32_ns = profile.window_store32_ns,
          .load32_ns = profile.window_load32_ns,
          .store8_ns = profile.window_store8_ns,
          .load8_ns = profile.window_load8_ns};
}

}  // namespace

std::uintptr_t entry_offset(platform::InterruptEntry entry) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(entry);
  const auto base = reinterpret_cast<std::uintptr_t>(__executable_start);
  if (entry == nullptr || base == 0 || address < base) {
    return address;
  }
  return address - base;
}

bool Machine::between_instructions() const noexcept {
  return !instruction_in_progress() && cpu::handler_running == 0 && serving_ == 0;
}

std::uint64_t Machine::instructions_completed() const noexcept {
  return (cpu::call_sequence >> 1) + vga.window().stores() + vga.window().loads();
}

void Machine::power_on(const PowerOnOptions& options) {
  halted_ = 1;
  terminal_keyboard::stop();
  monitor::stop();
  if (timer_created_) {
    arm_timer(IntervalTimer::never);
  }
  trace.close();

  cpu::reset();
  in_signal_ = 0;
  serving_ = 0;
  deferred_to_next_instruction_ = 0;
  deferred_at_ = 0;
  instructions_at_return_ = 0;
  looping_before_handler_ = 0;
  taken_at_once_ = 0;

  if (options.stepped_clock) {
    clock::start_stepped();
  } else {
    clock::start_real();
  }
  const Nanoseconds now = machine_time();
  pic.reset();
  pit.reset(now);
  keyboard.reset();
  dpmi.reset(DpmiHost::Handlers{.timer = bios::timer_handler,
                                .keyboard = bios::keyboard_handler,
                                .other = bios::unused_handler});
  bios::power_on();
  deliveries_ = {};

  const MachineProfile& profile =
      options.profile != nullptr ? *options.profile : profile_from_environment();
  bus.power_on(profile, options.stepped_clock);
  vga.power_on(window_costs(profile, options.window_access_ns));
  window_stores_seen_ = vga.window().stores();
  window_loads_seen_ = vga.window().loads();

  open_trace(options);
  TraceEvent machine_event{};
  machine_event.kind = TraceEvent::Kind::machine;
  machine_event.name = profile.name;
  record(machine_event);

  terminal_allowed_ = options.terminal_keyboard && !options.stepped_clock;
  main_thread_ = pthread_self();
  install_signals();
  if (!powered_on_) {
    std::atexit(at_process_exit);
  }
  if (options.monitor_window && !options.stepped_clock) {
    monitor::start(main_thread_, keyboard_signal_);
  }
  powered_on_ = true;
  halted_ = 0;
  armed_edge_ = IntervalTimer::never;
  if (!options.stepped_clock) {
    arm_timer(pit.next_edge());
  }
}

void Machine::open_trace(const PowerOnOptions& options) {
  if (options.capture_trace) {
    trace.capture();
    return;
  }
  const char* path =
      options.trace_path != nullptr ? options.trace_path : std::getenv("BLITMARK_TRACE");
  if (path != nullptr && path[0] != '\0') {
    trace.open_file(path);
  }
}

void Machine::install_signals() {
  if (timer_signal_ == 0) {
    timer_signal_ = SIGRTMIN + 1;
    keyboard_signal_ = SIGRTMIN + 2;
    struct sigaction action {};
    action.sa_handler = irq_signal_handler;
    // Both IRQ signals are blocked while either handler runs: handlers never nest. SA_RESTART
    // keeps the program's own system calls (its output) from failing with EINTR.
    action.sa_mask = irq_signal_set(timer_signal_, keyboard_signal_);
    action.sa_flags = SA_RESTART;
    sigaction(timer_signal_, &action, nullptr);
    sigaction(keyboard_signal_, &action, nullptr);
    pthread_atfork(nullptr, nullptr, after_fork);
    // The kernel may fire a timer up to its slack late (50 us by default) to batch wake-ups; the
    // 8254's ticks are due to the nanosecond, so the machine asks for none.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  }
  // A POSIX timer belongs to the process that made it; a forked child makes its own, aimed at
  // its own main thread.
  if (!timer_created_ || timer_owner_ != getpid()) {
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = timer_signal_;
    event._sigev_un._tid = gettid();
    timer_created_ = timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
    timer_owner_ = getpid();
    if (!timer_created_) {
      std::fprintf(stderr, "blitmark: the machine's timer cannot be created; IRQ 0 is off\n");
    }
  }
}

void Machine::after_fork_in_child() noexcept {
  terminal_keyboard::forget_after_fork();
  monitor::forget_after_fork();
  main_thread_ = pthread_self();
  if (!timer_created_) {
    return;
  }
  // The child goes on with the machine as it was, on a timer of its own aimed at its one thread.
  timer_created_ = false;
  install_signals();
  armed_edge_ = IntervalTimer::never;
  if (halted_ == 0 && !clock::stepped()) {
    arm_timer(pit.next_edge());
  }
}

void Machine::arm_timer(Nanoseconds edge) noexcept {
  if (!timer_created_ || edge == armed_edge_) {
    return;
  }
  armed_edge_ = edge;
  itimerspec setting{};
  if (edge != IntervalTimer::never) {
    const Nanoseconds earliest = machine_time() + shortest_timer_arm_ns;
    const Nanoseconds at = clock::origin() + (edge > earliest ? edge : earliest);
    setting.it_value.tv_sec = at / nanoseconds_per_second;
    setting.it_value.tv_nsec = at % nanoseconds_per_second;
  }
  timer_settime(timer_, TIMER_ABSTIME, &setting, nullptr);
}

void Machine::shut_down() {
  if (halted_ != 0) {
    return;
  }
  terminal_keyboard::stop();
  monitor::stop();
  {
    cpu::Instruction instruction;
    record_window_accesses();
  }
  halted_ = 1;
  if (timer_created_) {
    arm_timer(IntervalTimer::never);
  }
  trace.close();
  vga.at_exit();
}

std::uint8_t Machine::read_port(std::uint16_t port) noexcept {
  switch (port) {
    case InterruptController::command_port:
    case InterruptController::data_port:
      return pic.read_port(port);
    case IntervalTimer::counter_port:
    case IntervalTimer::control_port:
      return pit.read_port(port, machine_time());
    case KeyboardController::data_port:
    case KeyboardController::port_b:
      return keyboard.read_port(port, machine_time());
    default:
      break;
  }
  if (Vga::owns_port(port)) {
    return vga.read_port(port);
  }
  return 0xFF;  // nothing drives the data bus
}

void Machine::write_port(std::uint16_t port, std::uint8_t value) noexcept {
  switch (port) {
    case InterruptController::command_port:
    case InterruptController::data_port:
      pic.write_port(port, value);
      cpu::request_held = 1;  // an end of interrupt or an unmask may free a request
      return;
    case IntervalTimer::counter_port:
    case IntervalTimer::control_port:
      pit.write_port(port, value, machine_time());
      cpu::request_held = 1;  // the timer is re-armed for its new period
      return;
    case KeyboardController::data_port:
    case KeyboardController::port_b:
      keyboard.write_port(port, value);
      cpu::request_held = 1;  // an acknowledge lets the next byte come
      return;
    default:
      break;
  }
  if (Vga::owns_port(port)) {
    vga.write_port(port, value);
  }
}

void Machine::bus_cycle() noexcept {
  if (!clock::stepped()) {
    if (bus.profile().port_ns != 0) {
      bus.occupy(bus.profile().port_ns);
    }
    return;
  }
  clock::advance(port_access_ns);
  if (pit.next_edge() <= machine_time()) {
    cpu::request_held = 1;
  }
}

void Machine::write_out_trace() {
  if (trace.enabled() && between_instructions()) {
    trace.flush();
  }
}

void Machine::record(TraceEvent event) noexcept {
  if (!trace.enabled()) {
    return;
  }
  event.time_us = machine_time() / 1000;
  trace.record(event);
  if (trace.wants_flush()) {
    cpu::request_held = 1;  // the main line writes it out at the end of an instruction
  }
}

void Machine::record_window_accesses() noexcept {
  const std::uint64_t stores = vga.window().stores();
  const std::uint64_t loads = vga.window().loads();
  TraceEvent event{};
  event.kind = TraceEvent::Kind::window;
  event.stores = stores - window_stores_seen_;
  event.loads = loads - window_loads_seen_;
  window_stores_seen_ = stores;
  window_loads_seen_ = loads;
  record(event);
}

void Machine::poll_devices() noexcept {
  const Nanoseconds now = machine_time();
  if (pit.catch_up(now)) {
    pic.raise(0);
  }
  std::uint8_t byte = 0;
  while (keyboard.state().waiting < KeyboardController::buffer_size &&
         (terminal_keyboard::take(byte) || monitor::take_key(byte))) {
    keyboard.receive(byte);
  }
  if (keyboard.present_next()) {
    pic.raise(1);
  }
  // The monitor copies the frame at each start of the retrace, a device event between
  // instructions: the machine's timer wakes the machine for the next one too. An interrupt that
  // is about to be taken goes first: the copy takes the host some tens of microseconds, and a
  // frame timer handler taken again right after its return (its tick came while it waited) must
  // still find the retrace it returned at, as it does on a PC, where nothing comes between.
  const bool interrupt_next = cpu::interrupts_enabled != 0 && cpu::handler_running == 0 &&
                              pic.pending_line() != InterruptController::no_line;
  const Nanoseconds next_copy = monitor::copy_at_retrace(vga, now, !interrupt_next);
  if (!clock::stepped()) {
    arm_timer(std::min(pit.next_edge(), next_copy));
  }
}

void Machine::serve() noexcept {
  if (halted_ != 0) {
    cpu::request_held = 0;
    return;
  }
  serving_ = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::uint8_t lines_served = 0;
  for (;;) {
    cpu::request_held = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    poll_devices();
    if (!deliver_one(lines_served)) {
      break;
    }
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  serving_ = 0;
}

void Machine::serve_held_requests() noexcept {
  // Inside a handler, or while serve() delivers, the delivery loop already running takes the
  // request when the handler returns.
  while (cpu::request_held != 0 && between_instructions() && in_signal_ == 0) {
    if (deferred_to_next_instruction_ != 0 && instructions_completed() == deferred_at_) {
      return;  // held for the end of the next instruction
    }
    deferred_to_next_instruction_ = 0;
    if (trace.wants_flush()) {
      trace.flush();
    }
    serve();
  }
}

bool Machine::deliver_one(std::uint8_t& lines_served) noexcept {
  if (cpu::interrupts_enabled == 0 || cpu::handler_running != 0) {
    return false;
  }
  const int line = pic.pending_line();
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
    if (looping_before_handler_ == 0 || taken_at_once_ != 0) {
      taken_at_once_ = 0;
      deferred_to_next_instruction_ = 1;
      deferred_at_ = instructions_completed();
      cpu::request_held = 1;
      if (!clock::stepped()) {
        arm_timer(machine_time());
      }
      return false;
    }
    taken_at_once_ = 1;
  } else if (line == 0) {
    taken_at_once_ = 0;
  }
  lines_served = static_cast<std::uint8_t>(lines_served | bit);
  pic.acknowledge(line);
  run_handler(line);
  return true;
}

void Machine::run_handler(int line) noexcept {
  const platform::HandlerAddress handler = dpmi.get_vector(static_cast<std::uint8_t>(8 + line));
  TraceEvent event{};
  event.kind = TraceEvent::Kind::irq_enter;
  event.port = static_cast<std::uint16_t>(line);
  record(event);

  // Inside the signal handler both IRQ signals are already blocked; on the main line they are
  // blocked here, so that a late signal cannot even start to break into the handler.
  const bool on_main_line = in_signal_ == 0;
  sigset_t irq_signals{};
  if (on_main_line && timer_signal_ != 0) {
    irq_signals = irq_signal_set(timer_signal_, keyboard_signal_);
    pthread_sigmask(SIG_BLOCK, &irq_signals, nullptr);
  }
  ++deliveries_.by_line[line];
  ++(on_main_line ? deliveries_.deferred : deliveries_.from_signal);

  cpu::handler_running = 1;
  cpu::interrupts_enabled = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (handler.entry != nullptr) {
    looping_before_handler_ = instructions_completed() == instructions_at_return_ ? 1 : 0;
    handler.entry();
  }
  instructions_at_return_ = instructions_completed();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  cpu::interrupts_enabled = 1;  // the IRET restores the flags of the interrupted code
  cpu::handler_running = 0;

  if (on_main_line && timer_signal_ != 0) {
    pthread_sigmask(SIG_UNBLOCK, &irq_signals, nullptr);
  }
  event.kind = TraceEvent::Kind::irq_return;
  record(event);
}

void Machine::on_irq_signal() noexcept {
  if (halted_ != 0) {
    return;
  }
  if (!between_instructions()) {
    cpu::request_held = 1;  // the instruction's end, or the handler's return, serves it
    return;
  }
  // The main line is between two instructions: the interrupt is taken now. A signal is also the
  // "moment from now" that a deferred request waits for, so it serves that too.
  in_signal_ = 1;
  deferred_to_next_instruction_ = 0;
  do {
    serve();
  } while (cpu::request_held != 0 && deferred_to_next_instruction_ == 0);
  in_signal_ = 0;
}

void Machine::update_terminal_keyboard() {
  if (!between_instructions()) {
    return;  // the terminal changes hands on the main line only, never from a handler
  }
  if (terminal_allowed_ && !dpmi.holds_system_handler(9)) {
    terminal_keyboard::start(main_thread_, keyboard_signal_,
                             irq_signal_set(timer_signal_, keyboard_signal_));
  } else {
    terminal_keyboard::stop();
  }
}

void Machine::step_to(Nanoseconds time) {
  // From inside an instruction or a handler nothing can be delivered now; the time still passes.
  if (halted_ != 0 || !between_instructions()) {
    clock::advance_to(time);
    return;
  }
  for (Nanoseconds edge = pit.next_edge(); edge <= time; edge = pit.next_edge()) {
    clock::advance_to(edge);
    deferred_to_next_instruction_ = 0;
    cpu::request_held = 1;
    serve_held_requests();
  }
  clock::advance_to(time);
  deferred_to_next_instruction_ = 0;
  cpu::request_held = 1;
  serve_held_requests();
}

std::uint32_t Machine::bios_tick_count() const noexcept {
  return bios::tick_count.load(std::memory_order_relaxed);
}

}  // namespace sim

namespace sim::cpu {

void serve_held_requests() noexcept {
  detail::the_machine.serve_held_requests();
}

}  // namespace sim::cpu
