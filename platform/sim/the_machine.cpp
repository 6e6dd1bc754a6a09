#include "sim/the_machine.h"

#include <cerrno>
#include <cstdlib>

#include "platform_implementation/processor.h"
#include "platform_implementation/video_window.h"
#include "sim/bios/system_handlers.h"
#include "sim/core/cpu.h"
#include "sim/monitor/monitor_connection.h"

namespace sim {
namespace {

void at_process_exit() {
  detail::the_machine.shut_down();
}

void before_fork() {
  detail::the_machine.before_fork();
}

void after_fork() {
  detail::the_machine.after_fork_in_child();
}

// The ROM's entries on the vectors: the system's handlers, on the machine's BIOS data area.
void rom_timer_handler() {
  bios::timer_handler(detail::the_machine.bios_data);
}

void rom_keyboard_handler() {
  bios::keyboard_handler(detail::the_machine.bios_data);
}

}  // namespace

// Both paths out of line until the machine powers on, so that the inline accesses need no test
// of their own for it.
constinit WindowFastPath window_fast_path{};

namespace detail {

constinit Machine the_machine{Machine::Wiring{.entries = {.spin_signal = spin_signal_entry,
                                                          .input_signal = input_signal_entry,
                                                          .continued = continued_signal_entry,
                                                          .at_exit = at_process_exit,
                                                          .before_fork = before_fork,
                                                          .after_fork = after_fork},
                                              .rom = {.timer = rom_timer_handler,
                                                      .keyboard = rom_keyboard_handler,
                                                      .other = bios::unused_handler},
                                              .window = window_fast_path}};

void power_on_for_program() {
  const monitor::Request monitor = monitor::from_environment();
  the_machine.power_on(PowerOnOptions{.monitor_window = monitor.window,
                                      .capture_path = monitor.capture,
                                      .record_path = std::getenv("BLITMARK_RECORD"),
                                      .replay_path = std::getenv("BLITMARK_REPLAY"),
                                      .frames = std::getenv("BLITMARK_FRAMES")});
}

}  // namespace detail

constinit std::uint8_t* const window_planes = detail::the_machine.vga.window().memory().bytes();

constinit Processor& cpu::processor = detail::the_machine.processor;

void cpu::serve_held_requests() noexcept {
  detail::the_machine.interrupts.serve_held_requests();
}

Vga& vga() noexcept {
  return detail::the_machine.vga;
}

void power_on(const PowerOnOptions& options) {
  detail::the_machine.power_on(options);
}

void spin_signal_entry(int) noexcept {
  const int saved_errno = errno;
  detail::the_machine.on_spin_check();
  errno = saved_errno;
}

void input_signal_entry(int) noexcept {
  const int saved_errno = errno;
  detail::the_machine.on_input_signal();
  errno = saved_errno;
}

void continued_signal_entry(int) noexcept {
  const int saved_errno = errno;
  detail::the_machine.on_continued();
  errno = saved_errno;
}

}  // namespace sim
