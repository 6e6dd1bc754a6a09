#include "sim/vga/graphics_controller.h"

#include "platform_implementation/video_window.h"

namespace sim {

namespace {

using G = GraphicsControllerRegisters;

// clang-format off
constexpr std::array<std::uint8_t, G::count> implemented_bits = {
    0x0F,  // 00 Set/Reset
    0x0F,  // 01 Enable Set/Reset
    0x0F,  // 02 Color Compare
    0x1F,  // 03 Data Rotate
    0x03,  // 04 Read Map Select
    0x7B,  // 05 Graphics Mode
    0x0F,  // 06 Miscellaneous
    0x0F,  // 07 Color Don't Care
    0xFF,  // 08 Bit Mask
};
// clang-format on

// Each register's named fields are exactly its implemented bits.
static_assert(implemented_bits[G::set_reset] == G::PlaneBits::all_fields);
static_assert(implemented_bits[G::enable_set_reset] == G::PlaneBits::all_fields);
static_assert(implemented_bits[G::color_compare] == G::PlaneBits::all_fields);
static_assert(implemented_bits[G::data_rotate] == G::DataRotate::all_fields);
static_assert(implemented_bits[G::read_map_select] == G::ReadMapSelect::all_fields);
static_assert(implemented_bits[G::graphics_mode] == G::GraphicsMode::all_fields);
static_assert(implemented_bits[G::miscellaneous] == G::Miscellaneous::all_fields);
static_assert(implemented_bits[G::color_dont_care] == G::PlaneBits::all_fields);

constexpr std::uint32_t each_plane(std::uint8_t value) {
  return VideoMemory::each_plane(value);
}

constexpr std::uint32_t plane_bytes(unsigned planes) {
  return VideoMemory::plane_bytes(planes);
}

constexpr std::uint8_t rotate_right(std::uint8_t value, unsigned count) {
  return static_cast<std::uint8_t>(value >> count | value << ((8 - count) % 8));
}

using Function = GraphicsControllerRegisters::Function;

constexpr std::uint32_t apply(Function function, std::uint32_t data, std::uint32_t latches) {
  switch (function) {
    case Function::replace:
      return data;
    case Function::and_latch:
      return data & latches;
    case Function::or_latch:
      return data | latches;
    case Function::xor_latch:
      return data ^ latches;
  }
  return data;
}

}  // namespace

std::uint32_t GraphicsControllerRegisters::written_planes(std::uint8_t value,
                                                          std::uint32_t latches) const {
  const std::uint8_t rotated = rotate_right(value, rotate_count());
  std::uint32_t data = 0;
  std::uint32_t mask = each_plane(written_bits());
  switch (write_mode()) {
    case 0: {
      const std::uint32_t from_set_reset = plane_bytes(set_reset_enabled_planes());
      data = (each_plane(rotated) & ~from_set_reset) |
             (plane_bytes(set_reset_planes()) & from_set_reset);
      break;
    }
    case 1:
      return latches;
    case 2:
      data = plane_bytes(value & 0x0Fu);
      break;
    case 3:
      data = plane_bytes(set_reset_planes());
      mask &= each_plane(rotated);
      break;
  }
  data = apply(function(), data, latches);
  return (data & mask) | (latches & ~mask);
}

std::uint8_t GraphicsControllerRegisters::read_result(std::uint32_t latches,
                                                      unsigned plane) const {
  if (read_mode() == 0)
    return static_cast<std::uint8_t>(latches >> (8 * plane));
  const std::uint32_t compared = plane_bytes(compared_planes());
  const std::uint32_t differences = (latches ^ plane_bytes(compare_colour())) & compared;
  const std::uint32_t any = differences | differences >> 8 | differences >> 16 | differences >> 24;
  return static_cast<std::uint8_t>(~any);
}

void GraphicsControllerRegisters::write_data(std::uint8_t value) {
  if (index < count)
    reg[index] = value & implemented_bits[index];
}

}  // namespace sim
