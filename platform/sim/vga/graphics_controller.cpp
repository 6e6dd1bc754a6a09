/*
 * Stores a data port write in the indexed register, cut to the bits that register implements, so
 * that reading it back shows no others.
 */
#include "sim/vga/graphics_controller.h"

namespace sim {

namespace {

using G = GraphicsControllerRegisters;

// The Bit Mask holds eight bits.
constexpr auto implemented_bits = vga_bits::implemented_bits<G::count>({
    {G::set_reset, G::PlaneBits::all_fields},
    {G::enable_set_reset, G::PlaneBits::all_fields},
    {G::color_compare, G::PlaneBits::all_fields},
    {G::data_rotate, G::DataRotate::all_fields},
    {G::read_map_select, G::ReadMapSelect::all_fields},
    {G::graphics_mode, G::GraphicsMode::all_fields},
    {G::miscellaneous, G::Miscellaneous::all_fields},
    {G::color_dont_care, G::PlaneBits::all_fields},
});

}  // namespace

void GraphicsControllerRegisters::write_data(std::uint8_t value) {
  // The four-bit index can reach 15; writes to 9 and above are dropped, as read_data gives 0x00
  // there.
  if (index < count) {
    reg[index] = value & implemented_bits[index];
  }
}

}  // namespace sim
