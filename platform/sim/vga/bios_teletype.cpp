// Interrupt 10h function 0Eh, the video BIOS's teletype, on page 0 of the alphanumeric modes.

#include <algorithm>
#include <cstddef>
#include <utility>

#include "sim/vga/vga.h"

namespace sim {
namespace {

constexpr std::uint8_t bell = 0x07;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t blank = 0x20;

// A cell of the text buffer: the character at the even plane offset of its word in plane 0, its
// attribute at the same offset in plane 1, where odd/even addressing puts a program's words.
struct TextBuffer {
  VideoMemory& memory;
  unsigned columns;

  std::uint32_t offset(unsigned row, unsigned column) const { return 2 * (row * columns + column); }
  std::uint8_t attribute(unsigned row, unsigned column) const {
    return memory.plane_byte(1, offset(row, column));
  }
  void put(unsigned row, unsigned column, std::uint8_t character) {
    memory.set_plane_byte(0, offset(row, column), character);
  }
  void put(unsigned row, unsigned column, std::uint8_t character, std::uint8_t attribute) {
    put(row, column, character);
    memory.set_plane_byte(1, offset(row, column), attribute);
  }
  // Rows 1 to `rows` - 1 moved up by one, the last blanked in `attribute`.
  void scroll_up(unsigned rows, std::uint8_t attribute) {
    for (unsigned row = 1; row < rows; ++row) {
      for (unsigned column = 0; column < columns; ++column) {
        const std::uint32_t from = offset(row, column);
        put(row - 1, column, memory.plane_byte(0, from), memory.plane_byte(1, from));
      }
    }
    for (unsigned column = 0; column < columns; ++column) {
      put(rows - 1, column, blank, attribute);
    }
  }
};

}  // namespace

bool Vga::bios_teletype(std::uint8_t character, BiosDataArea& bios, Nanoseconds now) noexcept {
  if (attribute_.mode_control.graphics_mode) {
    return false;
  }
  // The page's size as the mode's registers give it: 80 x 25 in mode 03h.
  const unsigned columns = crtc_.displayed_characters();
  const unsigned rows =
      std::max(1u, crtc_.displayed_lines() / (crtc_.maximum_scan_line.maximum_scan_line + 1u));
  TextBuffer buffer{window_.memory(), columns};
  const std::uint16_t position = bios.cursor_position.load(std::memory_order_relaxed);
  unsigned column = std::min(position & 0xFFu, columns - 1);
  unsigned row = std::min(unsigned{position} >> 8, rows - 1);

  bool next_line = false;
  switch (character) {
    case bell:
      break;  // the BIOS beeps; the terminal has the bell too
    case backspace:
      column = column > 0 ? column - 1 : 0;
      break;
    case carriage_return:
      column = 0;
      break;
    case line_feed:
      next_line = true;
      break;
    default:
      buffer.put(row, column, character);
      if (++column == columns) {
        column = 0;
        next_line = true;
      }
      break;
  }
  if (next_line) {
    if (row + 1 < rows) {
      ++row;
    } else {
      // The new line takes the attribute of the cell the cursor is on, as the BIOS's scroll does.
      buffer.scroll_up(rows, buffer.attribute(row, column));
    }
  }
  bios.cursor_position.store(static_cast<std::uint16_t>(row << 8 | column),
                             std::memory_order_relaxed);
  move_cursor(row * columns + column, now);
  return true;
}

// The CRT controller's Cursor Location, as the BIOS writes it: each register a picture write.
void Vga::move_cursor(unsigned address, Nanoseconds now) {
  constexpr auto high =
      static_cast<std::uint8_t>(offsetof(CrtControllerRegisters, cursor_location_high));
  constexpr auto low =
      static_cast<std::uint8_t>(offsetof(CrtControllerRegisters, cursor_location_low));
  const std::uint8_t index = crtc_.index;
  for (const auto& [reg, value] : {std::pair{high, static_cast<std::uint8_t>(address >> 8)},
                                   std::pair{low, static_cast<std::uint8_t>(address)}}) {
    if (crtc_.read_register(reg) != value) {
      crtc_.write_index(reg);
      write_crtc_data(value, now);
    }
  }
  crtc_.write_index(index);
}

}  // namespace sim
