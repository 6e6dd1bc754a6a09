/*
 * Copies frame records and replays their logged writes: applying the changes in log order to a
 * copy of `first` rebuilds the registers line by line.
 */
#include "sim/vga/frame_record.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace sim {

// copy_to moves raw bytes, which is defined only for trivially copyable types.
static_assert(std::is_trivially_copyable_v<FrameRecord>);

void FrameRecord::copy_to(FrameRecord& to) const {
  // Everything before the log, then the log's used part: a frame's copy costs what it holds.
  std::memcpy(static_cast<void*>(&to), this, offsetof(FrameRecord, changes));
  // Entries of `to` beyond change_count keep their old contents, so readers must stop at the
  // count.
  std::memcpy(to.changes, changes, sizeof(PictureChange) * change_count);
}

void apply(const PictureChange& change, PictureRegisters& registers) {
  using Target = PictureChange::Target;
  const std::uint8_t value = change.value[0];
  switch (change.target) {
    case Target::sequencer:
      // An index past the last register is ignored rather than written outside the array.
      if (change.index < SequencerRegisters::count) {
        registers.sequencer.reg[change.index] = value;
      }
      break;
    case Target::crtc:
      if (change.index < CrtControllerRegisters::count) {
        registers.crtc.reg[change.index] = value;
      }
      break;
    case Target::attribute:
      if (change.index < AttributeControllerRegisters::count) {
        registers.attribute.reg[change.index] = value;
      }
      break;
    case Target::attribute_address:
      registers.attribute.address = value;
      break;
    case Target::dac_colour:
      // Needs no bound: an 8-bit index always falls within the 256 colours.
      registers.dac.colours[change.index] = DacColour{value, change.value[1], change.value[2]};
      break;
    case Target::pel_mask:
      registers.dac.pel_mask = value;
      break;
  }
}

}  // namespace sim
