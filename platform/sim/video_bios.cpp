// Interrupt 10h, function 00h (Set Video Mode), as the host passes it on to the video BIOS.
#include "platform/video_bios.h"

#include <unistd.h>

#include <cstdio>

#include "sim/cpu.h"
#include "sim/machine.h"
#include "sim/vga/vga.h"

namespace platform {
namespace {

constexpr std::uint8_t keep_memory = 0x80;  // bit 7 of the mode: do not clear display memory

}  // namespace

void bios_set_video_mode(std::uint8_t mode) {
  sim::Machine& machine = sim::machine();
  machine.flush_trace_if_main_line();
  const std::uint8_t base_mode = mode & static_cast<std::uint8_t>(~keep_memory);
  {
    sim::cpu::AtomicOperation operation;
    machine.record_window_accesses();
    sim::TraceEvent event{};
    event.kind = sim::TraceEvent::Kind::bios;
    event.value = mode;  // AH = 00h, AL = mode
    machine.record(event);
    // The adapter models the two modes the system uses; the BIOS ignores a mode the adapter
    // does not offer.
    if (base_mode == 0x13 || base_mode == 0x03) {
      sim::vga().bios_set_mode(mode);
    }
  }
  // On this host the text screen is the terminal.
  if (base_mode == 0x03 && (mode & keep_memory) == 0 && isatty(STDOUT_FILENO) == 1) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
  }
}

}  // namespace platform
