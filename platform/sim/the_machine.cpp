#include "sim/the_machine.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform_implementation/processor.h"
#include "platform_implementation/video_window.h"
#include "sim/bios/system_handlers.h"
#include "sim/core/cpu.h"
#include "sim/monitor/monitor_connection.h"

namespace sim {
namespace {

// The machine as made so far: null before the first power-on.
Machine* made() noexcept {
  return detail::the_machine.load(std::memory_order_acquire);
}

void at_process_exit() {
  if (Machine* const machine = made()) {
    machine->shut_down();
  }
}

void before_fork() {
  if (Machine* const machine = made()) {
    machine->before_fork();
  }
}

void after_fork() {
  if (Machine* const machine = made()) {
    machine->after_fork_in_child();
  }
}

// The ROM's entries on the vectors: the system's handlers, on the machine's BIOS data area. Only
// a machine that is made delivers interrupts.
constexpr bios::PortInstructions rom_ports{
    .in_byte = [](std::uint16_t port) { return made()->in_byte(port); },
    .out_byte = [](std::uint16_t port, std::uint8_t value) { made()->out_byte(port, value); }};

void rom_timer_handler() {
  bios::timer_handler(made()->bios_data, rom_ports);
}

void rom_keyboard_handler() {
  bios::keyboard_handler(made()->bios_data, rom_ports);
}

// What the inline operations reach without the machine, at an address fixed before it is made.
alignas(64) constinit std::uint8_t the_planes[VideoMemory::size_bytes] = {};

// The machine's own room: zero-filled pages that no program file carries, in which the machine
// is made once; a process with no memory left to allocate still powers it on.
alignas(Machine) constinit std::byte machine_room[sizeof(Machine)] = {};

}  // namespace

// Both paths out of line until the machine powers on, so that the inline accesses need no test
// of their own for it.
constinit WindowFastPath window_fast_path{};

constinit std::uint8_t* const window_planes = the_planes;

namespace detail {

constinit std::atomic<Machine*> the_machine{nullptr};

}  // namespace detail

// Made in its room at the first call, and only then let be seen.
Machine& made_machine() {
  if (Machine* const machine = made()) {
    return *machine;
  }
  Machine* const machine =
      new (machine_room) Machine{Machine::Wiring{.entries = {.spin_signal = spin_signal_entry,
                                                             .input_signal = input_signal_entry,
                                                             .continued = continued_signal_entry,
                                                             .at_exit = at_process_exit,
                                                             .before_fork = before_fork,
                                                             .after_fork = after_fork},
                                                 .rom = {.timer = rom_timer_handler,
                                                         .keyboard = rom_keyboard_handler,
                                                         .other = bios::unused_handler},
                                                 .window = window_fast_path,
                                                 .planes = the_planes}};
  detail::the_machine.store(machine, std::memory_order_release);
  return *machine;
}

namespace detail {

Machine& power_on_for_program() {
  const monitor::Request monitor = monitor::from_environment();
  Machine& machine = made_machine();
  machine.power_on(PowerOnOptions{.monitor_window = monitor.window,
                                  .capture_path = monitor.capture,
                                  .record_path = std::getenv("BLITMARK_RECORD"),
                                  .replay_path = std::getenv("BLITMARK_REPLAY"),
                                  .frames = std::getenv("BLITMARK_FRAMES"),
                                  .text_on_screen = true});
  return machine;
}

}  // namespace detail

void cpu::serve_held_requests() noexcept {
  if (Machine* const machine = made()) {
    machine->scheduler.serve_held_requests();
  }
}

// The signals are installed by the machine's power-on, so they find it made; a machine that is
// not is left alone all the same.
void spin_signal_entry(int) noexcept {
  const int saved_errno = errno;
  if (Machine* const machine = made()) {
    machine->on_spin_check();
  }
  errno = saved_errno;
}

void input_signal_entry(int) noexcept {
  const int saved_errno = errno;
  if (Machine* const machine = made()) {
    machine->on_input_signal();
  }
  errno = saved_errno;
}

void continued_signal_entry(int) noexcept {
  const int saved_errno = errno;
  if (Machine* const machine = made()) {
    machine->on_continued();
  }
  errno = saved_errno;
}

}  // namespace sim
