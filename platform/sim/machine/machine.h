#pragma once

#include <cstdint>
#include <optional>

#include "sim/bios/bios_data_area.h"
#include "sim/chips/interrupt_controller.h"
#include "sim/chips/interval_timer.h"
#include "sim/chips/keyboard_controller.h"
#include "sim/core/bus.h"
#include "sim/core/clock.h"
#include "sim/core/cpu.h"
#include "sim/display/frame_pictures.h"
#include "sim/dpmi/dpmi_host.h"
#include "sim/machine/host_signals.h"
#include "sim/machine/interrupt_delivery.h"
#include "sim/machine/main_thread_times.h"
#include "sim/machine/pacing.h"
#include "sim/machine/real_time_share.h"
#include "sim/machine/scheduled_parts.h"
#include "sim/machine/scheduler.h"
#include "sim/machine/text_screen_streams.h"
#include "sim/monitor/monitor_connection.h"
#include "sim/recording/input_recorder.h"
#include "sim/recording/input_replay.h"
#include "sim/terminal/terminal_keyboard.h"
#include "sim/trace/trace.h"
#include "sim/vga/vga.h"

namespace sim {

// How the machine is powered on. A program's machine powers itself on in real time, traced when
// BLITMARK_TRACE names a file; tests choose.
struct PowerOnOptions {
  bool stepped_clock = false;
  const char* trace_path = nullptr;  // trace to this file
  bool capture_trace = false;        // trace into memory, for tests
  bool terminal_keyboard = true;     // a terminal on standard input may be the keyboard
  // The kind of PC; nullptr: the one BLITMARK_MACHINE names, or the default.
  const MachineProfile* profile = nullptr;
  // When not 0: what every window access costs instead, the ports as the profile says.
  Nanoseconds window_access_ns = 0;
  // Real time: how fast against the host's clock; nullptr: what BLITMARK_SPEED says.
  const Speed* speed = nullptr;
  bool monitor_window = false;         // real time: the monitor's window (BLITMARK_DISPLAY=window)
  const char* capture_path = nullptr;  // real time: every frame recorded (BLITMARK_CAPTURE)
  const char* record_path = nullptr;   // the run's input recorded to this file (BLITMARK_RECORD)
  const char* replay_path = nullptr;   // the input of this recording instead (BLITMARK_REPLAY)
  const char* frames = nullptr;        // the frames whose pictures are written (BLITMARK_FRAMES)
  bool text_on_screen = false;  // a program's standard output and error on its text screen too
};

// The simulated PC: one processor, the devices on its bus, the DPMI host and the BIOS, one
// clock. It routes every port to its device; its scheduler serves the devices at their due times
// (scheduled_parts.h), and its interrupt delivery takes their requests to the handler that the
// vector holds; it writes the trace.
class Machine {
 public:
  using Deliveries = InterruptDelivery::Deliveries;

  // What the machine is wired to in its process, given by its owner: what the signals' entries
  // and the inline operations reach without the machine.
  struct Wiring {
    HostSignals::Entries entries;  // the IRQ signals', the exit's and the fork's entries
    DpmiHost::Handlers rom;        // the system's handlers on the vectors at power-on
    WindowFastPath& window;        // what the inline window accesses read
    std::uint8_t* planes;          // the adapter's memory, where they read it
  };

  // Made by its owner as the process's first platform operation powers it on.
  explicit Machine(const Wiring& wiring) noexcept
      : vga{bus, wiring.window, wiring.planes}, entries_(wiring.entries), rom_(wiring.rom) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // clang-format off
  Processor processor;                  // the 386: instructions under way, IF, a handler running
  // Machine time, which rings the processor when it is due; its words the inline side's.
  Clock clock{cpu::doorbell, clock_words};
  Bus bus{clock};                       // what each access costs, by the profile
  InterruptController pic;              // the 8259A, ports 0x20 and 0x21
  IntervalTimer pit;                    // the 8254's channel 0, ports 0x40 and 0x43
  KeyboardController keyboard;          // the 8042's data 0x60 and status 0x64, port B at 0x61
  TerminalKeyboard terminal_keyboard;   // a terminal on standard input as the PC's keyboard
  DpmiHost dpmi;                        // the protected-mode vectors and descriptors
  BiosDataArea bios_data;               // what the system's handlers keep at segment 0040h
  Vga vga;                              // the adapter: its ports and the window at 0xA0000
  // BLITMARK_TRACE's lines, stamped by the clock; a full buffer rings the processor.
  Trace trace{clock, processor, cpu::doorbell};
  monitor::MonitorConnection monitor;   // the window and the capture, in a process of their own
  // The devices' requests to their handlers, as the scheduler delivers them.
  InterruptDelivery interrupts{{.processor = processor, .pic = pic, .dpmi = dpmi, .trace = trace,
                                .host = host}};
  HostSignals host;                     // the host's signals: input, the spinning main line
  Pacing pacing;                        // machine time kept in step with the host's clock
  MainThreadTimes thread_times;         // what the host did with the main thread
  InputRecorder recorder;               // BLITMARK_RECORD: the bytes the keyboard took, and when
  InputReplay replay;                   // BLITMARK_REPLAY: a recording's bytes at their times
  FramePictures pictures;               // BLITMARK_FRAMES: the pictures of chosen frames
  // The parts with due times of their own, as the scheduler serves them, in its order.
  TimerEdges timer_edges{pit, pic};
  KeyboardInput keyboard_input{keyboard, pic, terminal_keyboard, monitor, recorder, replay};
  BeamFetch beam_fetch{vga};
  MonitorFrames monitor_frames{monitor, vga};
  ChosenFrames chosen_frames{pictures, vga};
  // The one scheduler: the parts served at their due times, and the interrupts delivered.
  Scheduler scheduler{{.clock = clock, .processor = processor, .pic = pic, .pit = pit,
                       .pacing = pacing, .monitor = monitor, .delivery = interrupts,
                       .trace = trace, .window = vga.window()},
                      {.requests = {&timer_edges, &keyboard_input},
                       .picture = {&beam_fetch, &monitor_frames, &chosen_frames}}};
  TextScreenStreams screen_streams;     // the program's text on the text screen too
  // clang-format on

  bool powered_on() const noexcept { return powered_on_; }
  void power_on(const PowerOnOptions& options);
  // The process is ending: the last trace lines, the screenshot, the terminal back as it was.
  void shut_down();

  // Port accesses, inside an instruction. Input Status 1, which a program polls while it waits
  // for the beam, is answered first and inline.
  std::uint8_t read_port(std::uint16_t port) noexcept {
    if (vga.input_status_1_at(port)) [[likely]] {
      return vga.read_input_status_1(clock.now());
    }
    return read_other_port(port);
  }
  void write_port(std::uint16_t port, std::uint8_t value) noexcept;
  // The end of one port access: its I/O cycle on the bus.
  void bus_cycle() noexcept { bus.port_cycle(); }

  // The port instructions, of a program or of the system's handlers: each one instruction of the
  // processor, one line of the trace and one I/O cycle on the bus. OUT of a word writes its low
  // byte to `port` and its high byte to `port + 1`.
  std::uint8_t in_byte(std::uint16_t port) noexcept;
  void out_byte(std::uint16_t port, std::uint8_t value) noexcept;
  void out_word(std::uint16_t port, std::uint16_t value) noexcept;

  // What the program wrote to its standard output or error, on the main line: in a text mode,
  // through the video BIOS's teletype too, one instruction.
  void show_program_text(const char* text, std::size_t size) noexcept;

  // The main line writes out what the handlers traced, at DPMI and BIOS calls.
  void write_out_trace();

  void record(const TraceEvent& event) noexcept { trace.record(event); }
  // `window stores=<n> loads=<n>`, the window accesses since the previous such line.
  void record_window_accesses() noexcept;

  // Before a mode set and at shut-down: the parts that take the picture are handed the frame that
  // ended at the last retrace if they have not had it yet, so that the last frame shown in a mode
  // is recorded; then the monitor the picture the adapter goes on showing from the program's final
  // state (Display::finish).
  void hand_over_last_frame() noexcept;

  // The one place where input enters the machine: the keyboard controller takes `byte` at `now`,
  // and a recording notes it.
  void take_input(std::uint8_t byte, Nanoseconds now) noexcept {
    keyboard_input.take(byte, now);
    scheduler.serve_at_next_poll(keyboard_input);
  }

  // HLT: machine time runs on to the next interrupt request (Scheduler::wait_for_request), which
  // ends the wait only when interrupts are enabled.
  void wait_for_interrupt() noexcept { scheduler.wait_for_request(true); }

  // A keyboard source's signal: input has come (a key, or the monitor's pause or speed key). It
  // is taken at the end of the main line's next instruction.
  void on_input_signal() noexcept { cpu::request_attention(); }
  // The host's check of the main thread's processor time.
  void on_spin_check() noexcept { scheduler.on_spin_check(); }
  // SIGCONT: the process goes on after a stop, which began after pacing's last check.
  void on_continued() noexcept { thread_times.continued(pacing.last_check()); }

  // Vector 9 changed hands: the terminal is the keyboard while the program's own handler holds
  // it.
  void update_terminal_keyboard();

  // In the parent, as it forks: what the host did with its main thread so far, for the child.
  void before_fork() noexcept;
  // In the child of a fork: the parent's POSIX timer and reader thread are not there.
  void after_fork_in_child() noexcept;

 private:
  std::uint8_t read_other_port(std::uint16_t port) noexcept;
  void record_port_access(TraceEvent::Kind kind, std::uint16_t port, std::uint32_t value,
                          std::uint8_t bits) noexcept;
  void open_trace(const PowerOnOptions& options);
  void draw_text_left_on_display() noexcept;
  // The host's times since power-on; nothing on the stepped clock.
  std::optional<RunTimes> run_times() const noexcept;

  const HostSignals::Entries entries_;
  const DpmiHost::Handlers rom_;
  bool powered_on_ = false;
  bool terminal_allowed_ = false;
  std::uint64_t window_stores_seen_ = 0;
  std::uint64_t window_loads_seen_ = 0;
};

// The handler entry as the trace prints it: its offset in the program's image, the same for the
// same handler in every run of the same program.
std::uintptr_t entry_offset(VectorHandler::Entry entry) noexcept;

}  // namespace sim
