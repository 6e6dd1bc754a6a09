#pragma once

#include <array>
#include <cstdint>

#include "sim/vga/attribute_controller.h"
#include "sim/vga/crt_controller.h"
#include "sim/vga/dac.h"
#include "sim/vga/graphics_controller.h"
#include "sim/vga/sequencer.h"

namespace sim {

// What the video BIOS loads for a mode: the IBM VGA's standard register values and palette.
struct StandardMode {
  std::uint8_t number = 0;
  bool graphics = false;
  std::uint8_t miscellaneous_output = 0;
  std::array<std::uint8_t, Sequencer::count> sequencer{};
  std::array<std::uint8_t, CrtController::count> crtc{};
  std::array<std::uint8_t, GraphicsController::count> graphics_controller{};
  std::array<std::uint8_t, AttributeController::count> attribute{};
  const std::array<DacColour, 256>* palette = nullptr;
};

// The mode's table, or nullptr for a mode this BIOS does not have (it has 13h and the text modes
// 00h-03h).
const StandardMode* find_standard_mode(std::uint8_t mode);

}  // namespace sim
