#include "sim/machine/machine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "sim/core/cpu.h"
#include "sim/machine/profile_from_environment.h"
#include "sim/machine/real_time_share.h"

// Start of the executable's image, defined by the GNU linker.
extern "C" const char __executable_start[] __attribute__((weak));

namespace sim {
namespace {

// The profile with `every_access_ns` for each window access when a test gives one.
MachineProfile with_window_costs(MachineProfile profile, Nanoseconds every_access_ns) {
  if (every_access_ns != 0) {
    profile.window_store32_ns = profile.window_load32_ns = every_access_ns;
    profile.window_store8_ns = profile.window_load8_ns = every_access_ns;
  }
  return profile;
}

}  // namespace

std::uintptr_t entry_offset(VectorHandler::Entry entry) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(entry);
  const auto base = reinterpret_cast<std::uintptr_t>(__executable_start);
  if (entry == nullptr || base == 0 || address < base) {
    return address;
  }
  return address - base;
}

void Machine::power_on(const PowerOnOptions& options) {
  scheduler.halt();
  terminal_keyboard.reset();
  monitor.stop();
  host.stop_spin_checks();
  trace.close();

  const MachineProfile profile =
      with_window_costs(options.profile != nullptr ? *options.profile : profile_from_environment(),
                        options.window_access_ns);
  const Speed speed = options.stepped_clock      ? Speed{}
                      : options.speed != nullptr ? *options.speed
                                                 : speed_from_environment();
  replay.start(options.replay_path, profile.name, program_invocation_short_name);
  recorder.start(options.record_path, profile.name, program_invocation_short_name);
  clock.reset(options.stepped_clock ? Clock::Kind::stepped : Clock::Kind::real);
  if (!options.stepped_clock) {
    thread_times.start();
  }
  const Nanoseconds now = clock.now();
  processor.reset();
  scheduler.reset();
  bus.reset(profile);
  pic.reset();
  pit.reset(now);
  keyboard.reset();
  dpmi.reset(rom_);
  bios_data.reset();
  vga.reset(now, std::getenv("BLITMARK_SCREENSHOT"));
  pictures.start(options.frames, vga.display(), now);
  window_stores_seen_ = vga.window().stores();
  window_loads_seen_ = vga.window().loads();

  open_trace(options);
  record({.kind = TraceEvent::Kind::machine, .fields = TraceEvent::Profile{.name = profile.name}});

  // A replayed run takes no live key: the terminal stays as it is, the window's keys are its
  // host keys alone.
  terminal_allowed_ = options.terminal_keyboard && !options.stepped_clock && !replay.replaying();
  keyboard_input.reset();
  host.install(entries_);
  if (!options.stepped_clock) {
    monitor.start({.window = options.monitor_window, .capture = options.capture_path}, profile.name,
                  host.main_thread(), host.keyboard_signal());
  }
  if (!options.stepped_clock) {
    pacing.reset(speed);
  }
  // The picture is watched when the monitor shows it or chosen frames are pictured, and on the
  // stepped clock, where a test looks at it and nothing of its cost is the machine's.
  vga.display().watch(options.stepped_clock || monitor.copies_frames() || pictures.wanted());
  powered_on_ = true;
  if (options.text_on_screen) {
    screen_streams.start(*this);
  }
  // Paced from power-on: the first check comes a check's worth on, not at the timer's first edge.
  const Nanoseconds first_check = options.stepped_clock ? never : pacing.next_check();
  clock.set_next_due(
      std::min({pit.next_edge(), vga.display().fetch_lines_begun(now), first_check}));
  scheduler.start();
  if (!options.stepped_clock) {
    host.start_spin_checks();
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

void Machine::before_fork() noexcept {
  if (powered_on_ && !clock.stepped()) {
    thread_times.before_fork();
  }
}

void Machine::after_fork_in_child() noexcept {
  if (powered_on_ && !clock.stepped()) {
    thread_times.after_fork_in_child();
  }
  terminal_keyboard.leave_to_parent();
  monitor.leave_to_parent();
  recorder.discard();  // the parent's run is the one recorded, replayed and pictured
  replay.stop();
  pictures.discard();
  // The child goes on with the machine as it was, its processor time checked by a timer of its
  // own.
  if (host.remake_after_fork() && !scheduler.halted() && !clock.stepped()) {
    host.start_spin_checks();
  }
}

void Machine::shut_down() {
  if (scheduler.halted()) {
    return;
  }
  // The spin checks first: the program has ended, and a check that came while the machine waits
  // for the monitor would run machine time on past its end.
  host.stop_spin_checks();
  terminal_keyboard.stop();
  screen_streams.stop();
  {
    cpu::Instruction instruction{processor};
    record_window_accesses();
  }
  scheduler.halt();
  recorder.finish(clock.now());
  replay.stop();
  const std::optional<RunTimes> times = run_times();
  if (times) {
    record({.kind = TraceEvent::Kind::time,
            .fields = TraceEvent::RealTime{.real_us = times->real_ns / 1000,
                                           .share_percent = share_percent(*times)}});
  }
  trace.close();
  draw_text_left_on_display();
  hand_over_last_frame();
  monitor.stop();
  vga.at_exit(clock.now());
  pictures.finish();
  if (times && pacing.paced_throughout() && held_back(*times)) {
    // The figures are right for the simulated PC, which the host held back below the speed asked
    // for; a user who timed the run, or compares it with one that had the host to itself, is
    // told why.
    std::fprintf(stderr, "%s\n", share_line(*times).c_str());
  }
}

std::optional<RunTimes> Machine::run_times() const noexcept {
  if (clock.stepped()) {
    return std::nullopt;  // no real time
  }
  // The time the monitor held the machine is left out (its start, its end, its user's pause):
  // what is left short is the host's doing.
  const MainThreadTimes::Times thread = thread_times.since_start();
  return RunTimes{.real_ns = std::max(clock.real_time() - monitor.stood_still_ns(), Nanoseconds{1}),
                  .machine_ns = clock.now(),
                  .percent = pacing.percent(),
                  .processor_ns = thread.processor_ns,
                  .runnable_ns = thread.runnable_ns,
                  .stopped_ns = thread.stopped_ns,
                  .paced_sleep_ns = pacing.slept_ns()};
}

std::uint8_t Machine::read_other_port(std::uint16_t port) noexcept {
  switch (port) {
    case InterruptController::command_port:
    case InterruptController::data_port:
      return pic.read_port(port);
    case IntervalTimer::counter_port:
    case IntervalTimer::control_port:
      return pit.read_port(port, clock.now());
    case KeyboardController::data_port:
    case KeyboardController::port_b:
    case KeyboardController::status_port:
      return keyboard.read_port(port, clock.now());
    default:
      break;
  }
  if (Vga::owns_port(port)) {
    return vga.read_port(port, clock.now());
  }
  return 0xFF;  // nothing drives the data bus
}

void Machine::write_port(std::uint16_t port, std::uint8_t value) noexcept {
  switch (port) {
    case InterruptController::command_port:
    case InterruptController::data_port:
      pic.write_port(port, value);
      cpu::request_attention();  // an end of interrupt or an unmask may free a request
      return;
    case IntervalTimer::counter_port:
    case IntervalTimer::control_port:
      pit.write_port(port, value, clock.now());
      scheduler.serve_at_next_poll(timer_edges);  // re-armed for its new period
      return;
    case KeyboardController::data_port:
    case KeyboardController::port_b:
      keyboard.write_port(port, value);
      scheduler.serve_at_next_poll(keyboard_input);  // an acknowledge lets the next byte come
      return;
    case KeyboardController::status_port:
      keyboard.write_port(port, value);  // a command changes nothing the keyboard waits for
      return;
    default:
      break;
  }
  if (Vga::owns_port(port)) {
    vga.write_port(port, value, clock.now());
  }
}

std::uint8_t Machine::in_byte(std::uint16_t port) noexcept {
  cpu::Instruction instruction{processor};
  const std::uint8_t value = read_port(port);
  record_port_access(TraceEvent::Kind::in, port, value, 8);
  bus_cycle();
  return value;
}

void Machine::out_byte(std::uint16_t port, std::uint8_t value) noexcept {
  cpu::Instruction instruction{processor};
  write_port(port, value);
  record_port_access(TraceEvent::Kind::out, port, value, 8);
  bus_cycle();
}

void Machine::out_word(std::uint16_t port, std::uint16_t value) noexcept {
  cpu::Instruction instruction{processor};
  write_port(port, static_cast<std::uint8_t>(value));
  write_port(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
  record_port_access(TraceEvent::Kind::out, port, value, 16);
  bus_cycle();
}

void Machine::record_port_access(TraceEvent::Kind kind, std::uint16_t port, std::uint32_t value,
                                 std::uint8_t bits) noexcept {
  record(
      {.kind = kind, .fields = TraceEvent::PortAccess{.port = port, .value = value, .bits = bits}});
}

void Machine::show_program_text(const char* text, std::size_t size) noexcept {
  if (!powered_on_ || scheduler.halted() || !scheduler.between_instructions() ||
      vga.graphics_on_display()) {
    return;
  }
  cpu::Instruction instruction{processor};
  for (std::size_t i = 0; i < size; ++i) {
    const auto character = static_cast<std::uint8_t>(text[i]);
    if (character == '\n') {
      vga.bios_teletype('\r', bios_data, clock.now());
    }
    vga.bios_teletype(character, bios_data, clock.now());
  }
}

void Machine::write_out_trace() {
  if (trace.enabled() && scheduler.between_instructions()) {
    trace.flush();
  }
}

void Machine::record_window_accesses() noexcept {
  const std::uint64_t stores = vga.window().stores();
  const std::uint64_t loads = vga.window().loads();
  const TraceEvent event{
      .kind = TraceEvent::Kind::window,
      .fields = TraceEvent::WindowAccesses{.stores = stores - window_stores_seen_,
                                           .loads = loads - window_loads_seen_}};
  window_stores_seen_ = stores;
  window_loads_seen_ = loads;
  record(event);
}

// What a program leaves on a text screen stays there after it: the beam draws the frame it ended
// in to its end, and the next one too when that frame held the mode set (a frame the capture
// leaves out), each handed to the monitor, so that the window, the capture and the screenshot
// end with the program's last text whole, which it wrote in no machine time. (A graphics mode's
// last frame is the last the beam drew whole while the program ran.)
void Machine::draw_text_left_on_display() noexcept {
  if (vga.graphics_on_display()) {
    return;
  }
  for (int frame = 0; frame < 2; ++frame) {
    const Nanoseconds end = vga.raster().retrace_after(clock.now());
    if (end == never) {
      return;
    }
    clock.advance_to(end);
    hand_over_last_frame();
    const FrameRecord& drawn = vga.display().last_whole_frame(clock.now());
    if (!drawn.mode_set && !drawn.retimed) {
      return;
    }
  }
}

void Machine::hand_over_last_frame() noexcept {
  scheduler.hand_over_frame();
  const Nanoseconds now = clock.now();
  // The picture the adapter goes on showing from the state the program left is the last of the
  // mode: a flip just before the mode set or the end is in the capture, and in the screenshot.
  try {
    if (vga.display().finish(now)) {
      monitor.copy_final(vga, now);
    }
  } catch (const std::bad_alloc&) {
    // No memory to compare the pictures with: the last whole frame stays the last.
  }
}

void Machine::update_terminal_keyboard() {
  if (!scheduler.between_instructions()) {
    return;  // the terminal changes hands on the main line only, never from a handler
  }
  if (terminal_allowed_ && !dpmi.holds_system_handler(9)) {
    terminal_keyboard.start(host.main_thread(), host.keyboard_signal(), host.irq_signals());
  } else {
    terminal_keyboard.stop();
  }
}

}  // namespace sim
