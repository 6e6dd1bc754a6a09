// vga_probe: what a program reads back of the VGA's registers after each of the library's mode
// sets, and how many vertical retraces it sees begin in a number of the timer's ticks at the
// BIOS's rate. Built for the simulated PC and for DOS, so that the two machines can be compared.
//
// Prints, after returning to text mode, one line a register block and mode:
//   <mode> <block>: <value> <value> ...   (hexadecimal, from index 0)
// one line of the retraces, and two of how vector 8 reads back: holding the probe's handler, and
// after the handler it held before is put back.

#include <cstdint>
#include <cstdio>

#include "library/exit_paths.h"
#include "library/video_modes.h"
#include "platform/dpmi.h"
#include "platform/interrupt_flag.h"
#include "platform/ports.h"
#include "platform/video_bios.h"

namespace {

constexpr std::uint16_t attribute_port = 0x3C0;
constexpr std::uint16_t attribute_read_port = 0x3C1;
constexpr std::uint16_t misc_read_port = 0x3CC;
constexpr std::uint16_t sequencer_port = 0x3C4;
constexpr std::uint16_t graphics_port = 0x3CE;
constexpr std::uint16_t crtc_port = 0x3D4;
constexpr std::uint16_t input_status_port = 0x3DA;
constexpr std::uint16_t dac_read_index_port = 0x3C7;
constexpr std::uint16_t dac_data_port = 0x3C9;
constexpr std::uint8_t vertical_retrace = 0x08;

// The text is kept until text mode is back: nothing is printed over a graphics mode.
char text[4096];
int text_size = 0;

void say(const char* line) {
  text_size += std::snprintf(text + text_size, sizeof text - static_cast<std::size_t>(text_size),
                             "%s", line);
}

void dump_block(const char* mode, const char* block, std::uint16_t index_port, int count) {
  char line[256];
  int size = std::snprintf(line, sizeof line, "%s %s:", mode, block);
  for (int index = 0; index < count; ++index) {
    platform::out_byte(index_port, static_cast<std::uint8_t>(index));
    const unsigned value = platform::in_byte(static_cast<std::uint16_t>(index_port + 1));
    size +=
        std::snprintf(line + size, sizeof line - static_cast<std::size_t>(size), " %02X", value);
  }
  std::snprintf(line + size, sizeof line - static_cast<std::size_t>(size), "\n");
  say(line);
}

void dump(const char* mode) {
  char line[256];
  std::snprintf(line, sizeof line, "%s misc: %02X\n", mode, platform::in_byte(misc_read_port));
  say(line);
  dump_block(mode, "sequencer", sequencer_port, 5);
  dump_block(mode, "crtc", crtc_port, 25);
  dump_block(mode, "graphics", graphics_port, 9);
  // The attribute controller: a read of input status 1 makes the next write an index; bit 5 set
  // keeps the display on.
  int size = std::snprintf(line, sizeof line, "%s attribute:", mode);
  for (int index = 0; index < 21; ++index) {
    platform::in_byte(input_status_port);
    platform::out_byte(attribute_port, static_cast<std::uint8_t>(index | 0x20));
    const unsigned value = platform::in_byte(attribute_read_port);
    size +=
        std::snprintf(line + size, sizeof line - static_cast<std::size_t>(size), " %02X", value);
  }
  platform::in_byte(input_status_port);
  std::snprintf(line + size, sizeof line - static_cast<std::size_t>(size), "\n");
  say(line);
  // The first 16 colours of the DAC, six bits a component.
  size = std::snprintf(line, sizeof line, "%s dac:", mode);
  platform::out_byte(dac_read_index_port, 0);
  for (int component = 0; component < 48; ++component) {
    const unsigned value = platform::in_byte(dac_data_port);
    size +=
        std::snprintf(line + size, sizeof line - static_cast<std::size_t>(size), " %02X", value);
  }
  std::snprintf(line + size, sizeof line - static_cast<std::size_t>(size), "\n");
  say(line);
}

// The timer's ticks at the BIOS's rate, counted by a handler of the probe's own on IRQ 0.
volatile std::uint32_t ticks = 0;

void tick_handler() {
  ticks = ticks + 1;
  platform::out_byte(0x20, 0x20);
}

const char* yes_or_no(bool answer) {
  return answer ? "yes" : "no";
}

// Retraces that begin in `tick_count` ticks, counted from the start of a tick.
std::uint32_t retraces_in_ticks(std::uint32_t tick_count) {
  const platform::HandlerAddress saved = platform::dpmi_get_protected_mode_vector(8);
  const platform::HandlerAddress own{platform::program_code_selector(), &tick_handler};
  platform::dpmi_set_protected_mode_vector(8, own);
  char line[96];
  std::snprintf(line, sizeof line, "vector 8 reads back as the probe's handler: %s\n",
                yes_or_no(platform::dpmi_get_protected_mode_vector(8) == own));
  say(line);
  const std::uint32_t start = ticks;
  while (ticks == start) {
  }
  const std::uint32_t first = ticks;
  std::uint32_t retraces = 0;
  bool in_retrace = (platform::in_byte(input_status_port) & vertical_retrace) != 0;
  while (ticks - first < tick_count) {
    const bool now = (platform::in_byte(input_status_port) & vertical_retrace) != 0;
    if (now && !in_retrace)
      ++retraces;
    in_retrace = now;
  }
  platform::dpmi_set_protected_mode_vector(8, saved);
  std::snprintf(line, sizeof line, "vector 8 reads back as before once put back: %s\n",
                yes_or_no(platform::dpmi_get_protected_mode_vector(8) == saved &&
                          !(platform::dpmi_get_protected_mode_vector(8) == own)));
  say(line);
  return retraces;
}

}  // namespace

int main() {
  platform::bios_set_video_mode(0x13);
  dump("13h");
  constexpr std::uint32_t tick_count = 36;  // 1.977 s at 18.2065 ticks a second
  const std::uint32_t retraces = retraces_in_ticks(tick_count);
  set_mode_x_200();
  dump("x200");
  set_mode_x_240();
  dump("x240");
  enter_text_mode();
  std::fputs(text, stdout);
  std::printf("retraces in %u ticks: %u\n", static_cast<unsigned>(tick_count),
              static_cast<unsigned>(retraces));
  return 0;
}
