#include "sim/vga/sequencer.h"

namespace sim {

namespace {

using S = SequencerRegisters;

// The bits each register implements.
// clang-format off
constexpr std::array<std::uint8_t, S::count> implemented_bits = {
    0x03,  // 00 Reset
    0x3D,  // 01 Clocking Mode
    0x0F,  // 02 Map Mask
    0x3F,  // 03 Character Map Select
    0x0E,  // 04 Memory Mode
};
// clang-format on

// Each register's named fields are exactly its implemented bits.
static_assert(implemented_bits[S::reset] == S::Reset::all_fields);
static_assert(implemented_bits[S::clocking_mode] == S::ClockingMode::all_fields);
static_assert(implemented_bits[S::map_mask] == S::MapMask::all_fields);
static_assert(implemented_bits[S::character_map_select] == S::CharacterMapSelect::all_fields);
static_assert(implemented_bits[S::memory_mode] == S::MemoryMode::all_fields);

}  // namespace

std::uint8_t SequencerRegisters::read_data() const {
  return index < count ? reg[index] : 0x00;
}

void SequencerRegisters::write_data(std::uint8_t value) {
  if (index < count)
    reg[index] = value & implemented_bits[index];
}

}  // namespace sim
