#include "library/video_modes.h"

#include <cstdint>
#include <iterator>

#include "library/exit_paths.h"
#include "platform/interrupt_flag.h"
#include "platform/ports.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"
#include "vga_registers.h"

namespace {

constexpr std::uint8_t bios_mode_13h = 0x13;

// Memory Mode: chain-4 and odd/even off. CRTC Mode Control: byte addressing. Underline
// Location: no doubleword addressing. Reset: synchronous reset, then running again.
constexpr std::uint16_t memory_mode_unchained =
    vga::register_word(vga::sequencer_memory_mode, 0x06);
constexpr std::uint16_t crtc_mode_byte = vga::register_word(vga::crtc_mode_control, 0xE3);
constexpr std::uint16_t underline_off = vga::register_word(vga::crtc_underline_location, 0x00);
constexpr std::uint16_t sequencer_halt = vga::register_word(vga::sequencer_reset, 0x01);
constexpr std::uint16_t sequencer_run = vga::register_word(vga::sequencer_reset, 0x03);

// Attribute Mode Control written with the palette address source bit clear (index 0x10, not
// 0x30), so the picture stays off; 0x61 sets the pixel panning mode, which holds a split area
// unpanned.
constexpr std::uint8_t mode_control_value = 0x61;

// Miscellaneous Output of the 480-line mode: colour I/O, RAM on, 25.175 MHz, both syncs negative.
constexpr std::uint8_t misc_output_480_lines = 0xE3;

constexpr int dac_components = 256 * 3;
constexpr std::uint32_t window_doublewords = platform::video_window_size / 4;

// clang-format off
constexpr ScreenInfo screen_320x200 = {
    .max_x = 319, .max_y = 199, .width = 320, .height = 200, .bytes_per_line = 80,
    .page_base = 0xA0000, .reserved_a = 0, .reserved_b = 0x0104, .map_mask_word = 0x1102,
    .vram_start = 0xA0000, .vram_end = 0xB0000, .vram_size = 0x10000,
};
constexpr ScreenInfo screen_320x240 = {
    .max_x = 319, .max_y = 239, .width = 320, .height = 240, .bytes_per_line = 80,
    .page_base = 0xA0000, .reserved_a = 0, .reserved_b = 0x0104, .map_mask_word = 0x1102,
    .vram_start = 0xA0000, .vram_end = 0xAE000, .vram_size = 0xE000,
};
// clang-format on

static_assert(screen_320x200.vram_end == screen_320x200.vram_start + screen_320x200.vram_size);
static_assert(screen_320x240.vram_end == screen_320x240.vram_start + screen_320x240.vram_size);

// Attribute Mode Control, through the attribute controller's one port: after a read of input
// status 1 the first write is the index, the second its value. The caller holds interrupts off:
// the frame timer's handler reads input status 1 on every tick, and a tick between the two writes
// would make the value land as an index.
void write_mode_control() {
  platform::in_byte(vga::input_status_1_port);
  platform::out_byte(vga::attribute_port, vga::attribute_mode_control);
  platform::out_byte(vga::attribute_port, mode_control_value);
}

// The 480-line timing. The frame timer's handler waits for the vertical retrace, and half-way
// through these writes there may be none: a vertical total of 0x10D with the retrace starting at
// 0x19C. The caller holds interrupts off until the timing is whole.
void program_480_lines() {
  // The clock select of the Miscellaneous Output changes only with the sequencer held in reset.
  platform::out_word(vga::sequencer_port, sequencer_halt);
  platform::out_byte(vga::misc_output_port, misc_output_480_lines);
  platform::out_word(vga::sequencer_port, sequencer_run);

  // Lift the protection of registers 0x00 to 0x07, keeping the other bits of Vertical Retrace
  // End, so that the vertical total and its overflow bits take.
  platform::out_byte(vga::crtc_index_port, vga::crtc_vertical_retrace_end);
  const std::uint8_t retrace_end = platform::in_byte(vga::crtc_data_port);
  platform::out_byte(vga::crtc_data_port,
                     static_cast<std::uint8_t>(retrace_end & ~vga::retrace_end_protect_bit));
  platform::out_words(vga::crtc_index_port, mode_x_240_crtc, std::size(mode_x_240_crtc));
}

// Mode 13h with every colour black, the planes unchained and the CRT controller fetching bytes.
void enter_unchained_13h() {
  platform::bios_set_video_mode(bios_mode_13h);
  platform::out_byte(vga::dac_write_index_port, 0);
  for (int component = 0; component < dac_components; ++component) {
    platform::out_byte(vga::dac_data_port, 0);
  }
  platform::out_word(vga::sequencer_port, memory_mode_unchained);
  platform::out_word(vga::crtc_index_port, crtc_mode_byte);
  platform::out_word(vga::crtc_index_port, underline_off);
}

// With chain-4 off and the map mask still 0x0F from the BIOS, each store reaches all four
// planes: 64 KB of stores clear the whole 256 KB.
void clear_video_memory() {
  platform::window_fill32(platform::video_window_base, 0, window_doublewords);
}

}  // namespace

ScreenInfo screen_info{};

// clang-format off
const std::uint16_t mode_x_240_crtc[8] = {
    0x0D06,  // Vertical Total: 0x20D, 527 scan lines
    0x3E07,  // CRTC Overflow: high bits of the vertical values and of the line compare
    0x4109,  // Maximum Scan Line: two scan lines a row, line compare bit 9
    0xEA10,  // Vertical Retrace Start: 0x1EA
    0xAC11,  // Vertical Retrace End: 0x1EC; registers 0x00-0x07 protected again
    0xDF12,  // Vertical Display Enable End: 480 scan lines
    0xE715,  // Start Vertical Blanking: 0x1E7
    0x0616,  // End Vertical Blanking
};
// clang-format on

void set_mode_x_200() {
  enter_unchained_13h();
  // The main line runs with interrupts enabled: they are enabled again unconditionally.
  platform::disable_interrupts();
  write_mode_control();
  platform::enable_interrupts();
  clear_video_memory();
  screen_info = screen_320x200;
  text_mode_active = 0;
}

void set_mode_x_240() {
  enter_unchained_13h();
  clear_video_memory();
  platform::disable_interrupts();
  program_480_lines();
  write_mode_control();
  platform::enable_interrupts();
  screen_info = screen_320x240;
  text_mode_active = 0;
}
