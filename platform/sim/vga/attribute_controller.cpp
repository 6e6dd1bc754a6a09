#include "sim/vga/attribute_controller.h"

namespace sim {

namespace {

using A = AttributeControllerRegisters;

// clang-format off
constexpr std::array<std::uint8_t, A::count> implemented_bits = {
  //  palette registers 00-0F: six bits each
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xEF,  // 10 Attribute Mode Control
    0xFF,  // 11 Overscan Color
    0x3F,  // 12 Color Plane Enable
    0x0F,  // 13 Horizontal PEL Panning
    0x0F,  // 14 Color Select
};
// clang-format on

// Each register's named fields are exactly its implemented bits.
static_assert(implemented_bits[A::palette_first] == A::Palette::all_fields);
static_assert(implemented_bits[A::palette_last] == A::Palette::all_fields);
static_assert(implemented_bits[A::mode_control] == A::ModeControl::all_fields);
static_assert(implemented_bits[A::color_plane_enable] == A::ColorPlaneEnable::all_fields);
static_assert(implemented_bits[A::horizontal_pel_panning] == A::HorizontalPelPanning::all_fields);
static_assert(implemented_bits[A::color_select] == A::ColorSelect::all_fields);

}  // namespace

void AttributeControllerRegisters::write(std::uint8_t value) {
  if (!expecting_data) {
    address = value & Address::all_fields;
    expecting_data = true;
    return;
  }
  if (index() < count)
    reg[index()] = value & implemented_bits[index()];
  expecting_data = false;
}

}  // namespace sim
