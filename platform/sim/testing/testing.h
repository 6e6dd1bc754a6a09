#pragma once

// Test controls of the simulated PC. For tests and benchmarks only: a program never sees them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/handler.h"
#include "sim/chips/interrupt_controller.h"
#include "sim/chips/interval_timer.h"
#include "sim/chips/keyboard_controller.h"
#include "sim/core/clock.h"
#include "sim/the_machine.h"

namespace sim::testing {

struct Options {
  Clock::Kind clock = Clock::Kind::stepped;
  bool capture_trace = true;         // the trace kept in memory, read with take_trace
  bool terminal_keyboard = false;    // a terminal on standard input may become the keyboard
  const char* trace_path = nullptr;  // trace to this file instead of memory
  // The kind of PC (BLITMARK_MACHINE's names): the host's own bus unless a test asks for one.
  const char* machine = "host";
  // When not 0: what every window access costs instead of the profile's window costs.
  Nanoseconds window_access_ns = 0;
  // Real clock: the monitor's window, as BLITMARK_DISPLAY=window gives a program.
  bool monitor_window = false;
  // The run's input recorded to this file at shut-down, as BLITMARK_RECORD gives a program.
  const char* record_path = nullptr;
  // The input of this recording played, as BLITMARK_REPLAY gives a program.
  const char* replay_path = nullptr;
  // The frames whose pictures are written at shut-down, as BLITMARK_FRAMES gives a program.
  const char* frames = nullptr;
  // Real clock: how fast against the host's clock; nullptr: what BLITMARK_SPEED says.
  const Speed* speed = nullptr;
};

// Powers the machine on afresh in a known state: devices reset (timer at count 65536 from time
// 0, 8259A with the BIOS's mask, keyboard empty), every vector on the system's handlers, the
// interrupt flag set, the VGA powered on.
void power_on(const Options& options = {});

// What one port access costs on the stepped clock.
inline constexpr Nanoseconds port_access_ns = isa_io_cycle_ns;

// Stepped clock: time moves forward by `duration` (or to `time`), and every interrupt whose time
// comes on the way is delivered at that time, its handler run on the calling thread. Port
// accesses inside the handlers take their bus cycles, so the clock may end a little later.
void step(Nanoseconds duration);
void step_to(Nanoseconds time);

// Bytes from the keyboard, as if typed (a recording notes them); each raises IRQ 1 once it is
// presented.
void inject_keyboard_bytes(std::initializer_list<std::uint8_t> bytes);
void inject_keyboard_byte(std::uint8_t byte);
// A byte typed on the terminal, as its reader hands it over between two instructions: the
// machine takes it at a later poll of its devices, as it takes the terminal's keys.
void type_on_terminal(std::uint8_t byte);

// The device state, as a program could not see it.
InterruptController::State pic_registers();
IntervalTimer::State timer_state();
// Machine time of the next IRQ 0 edge, or never.
Nanoseconds next_timer_edge();
KeyboardController::State keyboard_state();
platform::HandlerAddress vector(std::uint8_t number);
std::uint32_t bios_tick_count();
bool interrupts_enabled();
Machine::Deliveries deliveries();
// Alias descriptors created so far.
int alias_count();

// The machine shuts down as at the process's exit: the last trace lines, the recording written.
void shut_down();

// The trace lines recorded since power-on or the previous call, each without its newline.
std::vector<std::string> take_trace();
// The same lines with the time stamps taken off, for comparing with a table.
std::vector<std::string> take_trace_events();

// Holds the processor inside one instruction for the length of a scope, as a long string
// instruction would, while the test makes port accesses of its own: a request that comes
// meanwhile waits for the scope's end. It counts as one call.
class LongInstruction {
 public:
  LongInstruction() noexcept;
  ~LongInstruction();
  LongInstruction(const LongInstruction&) = delete;
  LongInstruction& operator=(const LongInstruction&) = delete;
};

// The terminal as the keyboard (Options::terminal_keyboard, real clock), after power_on:
// Its restore on the main line says "terminal restore held" on standard error and then waits,
// just before it sets the terminal's mode back, until one of the signals that the terminal's
// handlers take is pending (at most 10 s): a test's signal lands inside the restore.
void hold_terminal_restore_until_signal();
// It says "terminal taken" on standard output each time the terminal has become the keyboard, its
// typed-ahead bytes set aside: a test types its keys after that, never between the switch to raw
// mode and the count of what was typed ahead, where a key would be set aside for the shell.
void say_when_the_terminal_is_taken();
// It behaves as on a kernel that refuses to put bytes into a terminal's input queue (TIOCSTI),
// so that keys typed ahead cannot be given back to the shell.
void refuse_giving_back_typed_ahead();

// What the spin check does when it finds that the main line made no instruction since the
// previous check: for tests of a check that lands inside an instruction or while a handler runs.
void spin_check_finds_the_main_line_spinning();
// The spin check itself, as its signal runs it: the main line is taken to be spinning when it
// made no instruction since the check before.
void spin_check();

}  // namespace sim::testing

namespace sim {

// The machine's time, as tests and benchmarks read it.
inline Nanoseconds machine_time() noexcept {
  return machine().clock.now();
}

}  // namespace sim
