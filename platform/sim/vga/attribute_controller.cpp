/*
 * Takes the writes to the attribute controller's single port, index and value in turn, and keeps
 * only the bits each register has.
 */
#include "sim/vga/attribute_controller.h"

namespace sim {

namespace {

using A = AttributeControllerRegisters;

// The Overscan Color holds eight bits.
constexpr auto implemented_bits = vga_bits::implemented_bits<A::count>({
    {A::palette_first, A::palette_last, A::Palette::all_fields},
    {A::mode_control, A::ModeControl::all_fields},
    {A::color_plane_enable, A::ColorPlaneEnable::all_fields},
    {A::horizontal_pel_panning, A::HorizontalPelPanning::all_fields},
    {A::color_select, A::ColorSelect::all_fields},
});

}  // namespace

void AttributeControllerRegisters::write(std::uint8_t value) {
  if (!expecting_data) {
    address = value & Address::all_fields;
    expecting_data = true;
    return;
  }
  // Indexes 0x15 to 0x1F name no register: the value is dropped, yet the flip-flop still returns
  // to the index state.
  if (index() < count) {
    reg[index()] = value & implemented_bits[index()];
  }
  expecting_data = false;
}

}  // namespace sim
