// Interrupt 10h, function 00h (Set Video Mode), as the host passes it on to the video BIOS.
#include "platform/video_bios.h"

#include <unistd.h>

#include <cstdio>

#include "sim/core/cpu.h"
#include "sim/the_machine.h"

namespace platform {

void bios_set_video_mode(std::uint8_t mode) {
  sim::Machine& machine = sim::machine();
  machine.write_out_trace();
  bool text_mode_set = false;
  {
    sim::cpu::Instruction instruction{machine.processor};
    machine.record_window_accesses();
    machine.record({.kind = sim::TraceEvent::Kind::bios,
                    .fields = sim::TraceEvent::BiosCall{.ax = mode}});  // AH = 00h, AL = mode
    machine.hand_over_last_frame();
    const bool mode_set = machine.vga.bios_set_mode(mode, machine.clock.now());
    if (mode_set) {
      machine.bios_data.cursor_position.store(0, std::memory_order_relaxed);  // the page's top
    }
    text_mode_set = mode_set && !machine.vga.graphics_on_display();
    machine.clock.advance(sim::bios_call_ns);
  }
  // On this host the terminal is a text screen too: it is cleared with the simulated one, whichever
  // text mode was set. The escape goes to the terminal alone, the text written before it first.
  if (text_mode_set && isatty(STDOUT_FILENO) == 1) {
    static constexpr char clear_terminal[] = "\x1b[H\x1b[2J";
    std::fflush(stdout);
    [[maybe_unused]] const ssize_t written =
        ::write(STDOUT_FILENO, clear_terminal, sizeof clear_terminal - 1);
  }
}

}  // namespace platform
