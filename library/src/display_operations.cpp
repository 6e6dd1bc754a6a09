#include "library/display_operations.h"

#include <algorithm>
#include <cstdint>

#include "library/video_modes.h"
#include "platform/interrupt_flag.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/video_window.h"
#include "vga_registers.h"

namespace {

constexpr std::uint16_t map_mask_all_planes = vga::register_word(vga::sequencer_map_mask, 0x0F);

// Horizontal PEL Panning with the palette address source bit set: the picture is on.
constexpr std::uint8_t pel_panning_index_picture_on =
    vga::attribute_horizontal_pel_panning | vga::palette_address_source_bit;

constexpr platform::FlatAddress window_end =
    platform::video_window_base + platform::video_window_size;

constexpr std::uint32_t repeated_byte(std::uint8_t value) {
  return value * 0x01010101u;
}

// Changes written while the active area is being drawn take effect together at the next frame.
void wait_until_drawing() {
  while ((platform::in_byte(vga::input_status_1_port) & vga::display_not_drawing_bit) != 0) {
  }
}

// Sets or clears one bit of a CRT controller register, keeping the others as read.
void write_crtc_bit(std::uint8_t index, std::uint8_t bit, bool set) {
  platform::out_byte(vga::crtc_index_port, index);
  const std::uint8_t value = platform::in_byte(vga::crtc_data_port);
  platform::out_byte(vga::crtc_data_port, set ? value | bit : value & ~bit);
}

bool in_window(std::uint64_t address) {
  return address >= platform::video_window_base && address < window_end;
}

}  // namespace

void set_line_width(std::uint32_t width) {
  // In byte addressing the Offset register counts two-byte units: width / 4 bytes of each plane.
  platform::out_word(vga::crtc_index_port, vga::register_word(vga::crtc_offset, width >> 3));
}

void set_display_start(std::uint16_t start, std::uint8_t pan) {
  wait_until_drawing();
  platform::out_word(vga::crtc_index_port,
                     vga::register_word(vga::crtc_start_address_high, start >> 8));
  platform::out_word(vga::crtc_index_port, vga::register_word(vga::crtc_start_address_low, start));

  // The frame timer's handler reads input status 1 on every tick, which resets the attribute
  // controller's flip-flop: a tick between the index and the value would make the panning land
  // as an index. Interrupts are held off across the three accesses.
  platform::disable_interrupts();
  platform::in_byte(vga::input_status_1_port);
  platform::out_byte(vga::attribute_port, pel_panning_index_picture_on);
  // In 256-colour mode the panning register counts half pixels.
  platform::out_byte(vga::attribute_port, static_cast<std::uint8_t>(pan * 2));
  platform::enable_interrupts();
}

void set_split_line(std::uint32_t line) {
  wait_until_drawing();
  // Each pixel row is two scan lines; matching the second starts the split area on the next row.
  const std::uint32_t compare = line * 2 + 1;
  platform::out_word(vga::crtc_index_port, vga::register_word(vga::crtc_line_compare, compare));
  // Bit 4 of CRTC Overflow is exempt from the write protection of registers 0x00 to 0x07.
  write_crtc_bit(vga::crtc_overflow, vga::overflow_line_compare_bit8, (compare & 0x100) != 0);
  write_crtc_bit(vga::crtc_maximum_scan_line, vga::maximum_scan_line_compare_bit9,
                 (compare & 0x200) != 0);
}

void flash_colour_zero(std::uint8_t on) {
  // The DAC keeps six bits a component: 0xFF is full intensity.
  const std::uint8_t component = on != 0 ? 0xFF : 0x00;
  platform::out_byte(vga::dac_write_index_port, 0);
  platform::out_byte(vga::dac_data_port, component);
  platform::out_byte(vga::dac_data_port, component);
  platform::out_byte(vga::dac_data_port, component);
}

std::uint8_t read_pixel(std::uint32_t x, std::uint32_t y) {
  // In 64 bits: a row or column far outside the screen must not wrap a 32-bit sum back into it.
  const std::uint64_t at =
      std::uint64_t{screen_info.page_base} + std::uint64_t{y} * screen_info.bytes_per_line + x / 4;
  // A pixel outside the video window is not on the screen: it reads as colour 0 and nothing is
  // accessed, rather than a load from memory that may not be the program's.
  if (!in_window(at)) {
    return 0;
  }
  const auto address = static_cast<platform::FlatAddress>(at);
  platform::out_word(vga::graphics_port, vga::register_word(vga::graphics_read_map_select, x % 4));
  const std::uint8_t colour = platform::window_load8(address);
  platform::out_word(vga::sequencer_port, map_mask_all_planes);
  return colour;
}

void clear_screen(std::uint8_t colour) {
  const std::uint32_t count = screen_info.bytes_per_line * screen_info.height / 4;
  const platform::FlatAddress base = screen_info.page_base;
  if (count == 0 || !in_window(base)) {
    return;
  }
  // A page that runs past the end of the window is cleared up to the end: on the bus nothing
  // decodes the addresses beyond it.
  const std::uint32_t room = static_cast<std::uint32_t>((window_end - base) / 4);
  platform::window_fill32(base, repeated_byte(colour), std::min(count, room));
}

void block_copy(platform::FlatAddress source, platform::FlatAddress destination,
                std::uint32_t count) {
  const std::uint32_t doublewords = count / 4;
  const std::uint32_t bytes = count % 4;
  const platform::FlatAddress tail = doublewords * 4;

  // A destination above an overlapping source is copied from the top down, so that no byte is
  // overwritten before it has been read.
  if (destination > source && destination - source < count) {
    for (std::uint32_t i = bytes; i > 0; --i) {
      platform::flat_store8(destination + tail + i - 1,
                            platform::flat_load8(source + tail + i - 1));
    }
    for (std::uint32_t i = doublewords; i > 0; --i) {
      const platform::FlatAddress offset = (i - 1) * 4;
      platform::flat_store32(destination + offset, platform::flat_load32(source + offset));
    }
    return;
  }

  for (std::uint32_t i = 0; i < doublewords; ++i) {
    const platform::FlatAddress offset = i * 4;
    platform::flat_store32(destination + offset, platform::flat_load32(source + offset));
  }
  for (std::uint32_t i = 0; i < bytes; ++i) {
    platform::flat_store8(destination + tail + i, platform::flat_load8(source + tail + i));
  }
}

void block_fill(platform::FlatAddress destination, std::uint32_t count, std::uint8_t value) {
  const std::uint32_t doublewords = count / 4;
  const std::uint32_t bytes = count % 4;
  const std::uint32_t pattern = repeated_byte(value);
  for (std::uint32_t i = 0; i < doublewords; ++i) {
    platform::flat_store32(destination + i * 4, pattern);
  }
  const platform::FlatAddress tail = destination + doublewords * 4;
  for (std::uint32_t i = 0; i < bytes; ++i) {
    platform::flat_store8(tail + i, value);
  }
}

std::uint16_t swap_bytes16(std::uint16_t value) {
  return static_cast<std::uint16_t>(value << 8 | value >> 8);
}

std::uint32_t swap_bytes32(std::uint32_t value) {
  return value << 24 | (value & 0xFF00) << 8 | (value >> 8 & 0xFF00) | value >> 24;
}
