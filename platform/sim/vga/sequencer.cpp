/*
 * Sequencer data port: a write is masked to the selected register's fields before storage, so a
 * read returns the stored byte unchanged.
 */
#include "sim/vga/sequencer.h"

namespace sim {

namespace {

using S = SequencerRegisters;

constexpr auto implemented_bits = vga_bits::implemented_bits<S::count>({
    {S::reset, S::Reset::all_fields},
    {S::clocking_mode, S::ClockingMode::all_fields},
    {S::map_mask, S::MapMask::all_fields},
    {S::character_map_select, S::CharacterMapSelect::all_fields},
    {S::memory_mode, S::MemoryMode::all_fields},
});

}  // namespace

std::uint8_t SequencerRegisters::read_data() const {
  return index < count ? reg[index] : 0x00;
}

// 0xFF to Map Mask stores 0x0F; with index 5 to 7 the write is dropped.
void SequencerRegisters::write_data(std::uint8_t value) {
  if (index < count) {
    reg[index] = value & implemented_bits[index];
  }
}

}  // namespace sim
