#include "sim/vga/graphics_controller.h"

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

}  // namespace

void GraphicsControllerRegisters::write_data(std::uint8_t value) {
  if (index < count)
    reg[index] = value & implemented_bits[index];
}

}  // namespace sim
