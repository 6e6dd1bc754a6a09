#include "sim/vga/sequencer.h"

#include <cstdio>

namespace sim {

namespace {

// The bits each register implements.
constexpr std::array<std::uint8_t, SequencerRegisters::count> implemented_bits = {
    0x03,  // 00 Reset
    0x3D,  // 01 Clocking Mode
    0x0F,  // 02 Map Mask
    0x3F,  // 03 Character Map Select
    0x0E,  // 04 Memory Mode
};

}  // namespace

std::uint8_t SequencerRegisters::read_data() const {
  return index < count ? reg[index] : 0x00;
}

void SequencerRegisters::write_data(std::uint8_t value) {
  if (index < count)
    reg[index] = value & implemented_bits[index];
}

std::string SequencerRegisters::describe() const {
  char text[128] = {};
  std::snprintf(text, sizeof text,
                "sequencer index=0x%02x reset=0x%02x clocking_mode=0x%02x map_mask=0x%02x "
                "character_map_select=0x%02x memory_mode=0x%02x",
                index, reg[0], reg[1], reg[2], reg[3], reg[4]);
  return text;
}

}  // namespace sim
