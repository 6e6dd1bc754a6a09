/*
 * Copies frame records and replays their log of register writes line by line. A RegisterTimeline
 * is started on a record, then for each line in ascending order begin_line gives the registers at
 * its start, and next_in_line and take_in_line alternate over the writes that show within it. One
 * cursor, next_, moves forward through the log and is shared by these calls, so lines cannot be
 * revisited without a new start.
 */
#include "sim/display/frame_record.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace sim {

// copy_to moves the record with memcpy, which is defined only for such a type.
static_assert(std::is_trivially_copyable_v<FrameRecord>);

// A new field belongs before `changes` in the record, or this copy leaves it out. Log entries of
// `to` beyond the counts keep their old contents.
void FrameRecord::copy_to(FrameRecord& to) const {
  // Everything before the logs, then their used parts: a frame's copy costs what it holds.
  std::memcpy(static_cast<void*>(&to), this, offsetof(FrameRecord, changes));
  std::memcpy(to.changes, changes, sizeof(PictureChange) * change_count);
  std::memcpy(to.fetched, fetched, sizeof(std::uint32_t) * fetch_count);
}

void apply(const PictureChange& change, PictureRegisters& registers) {
  using Target = PictureChange::Target;
  const std::uint8_t value = change.value[0];
  switch (change.target) {
    case Target::sequencer:
      vga_registers::set_register_byte(registers.sequencer, change.index, value);
      break;
    case Target::crtc:
      vga_registers::set_register_byte(registers.crtc, change.index, value);
      break;
    case Target::attribute:
      vga_registers::set_register_byte(registers.attribute, change.index, value);
      break;
    case Target::attribute_address:
      registers.attribute_address.value.byte = value;
      break;
    case Target::dac_colour:
      registers.dac.colours[change.index] = DacColour{value, change.value[1], change.value[2]};
      break;
    case Target::pel_mask:
      registers.dac.pel_mask = value;
      break;
  }
}

void RegisterTimeline::start(const FrameRecord& record) {
  // Only the pointer is kept: the record must outlive the timeline, and writes added to it later
  // are seen, as the count is read again at each call.
  record_ = &record;
  registers_ = record.first;
  next_ = line_first_ = 0;
  writes_applied_ = 0;
  forget_colours_written();
  ended_ = false;
}

void RegisterTimeline::take(const PictureChange& change) {
  apply(change, registers_);
  ++writes_applied_;
  if (change.target == PictureChange::Target::pel_mask ||
      (change.target == PictureChange::Target::dac_colour &&
       colours_written_count_ == std::size(colours_written_))) {
    // Repeated writes of one colour each use an entry, so the 65th colour write sets this whatever
    // its index.
    all_colours_written_ = true;
  } else if (change.target == PictureChange::Target::dac_colour) {
    colours_written_[colours_written_count_++] = change.index;
  }
}

const PictureRegisters& RegisterTimeline::begin_line(unsigned order) {
  const FrameRecord& record = *record_;
  if (order >= record.full_from) {
    if (!ended_) {
      registers_ = record.last;
      // Counted as one write, so that the count shows that the registers changed here.
      ++writes_applied_;
      all_colours_written_ = true;
    }
    ended_ = true;
    return registers_;
  }
  // The writes of the line before that wait for a line's start, then the rest of the lines
  // before and the writes made before this line's first dot.
  for (unsigned index = line_first_; index < next_; ++index) {
    // next_in_line stepped over these without applying them, while those at their dot were applied
    // by take_in_line. Applying them late is harmless, as the target and index alone decide the
    // kind, so no register has writes of both.
    if (!record.changes[index].at_its_dot()) {
      take(record.changes[index]);
    }
  }
  while (next_ < record.change_count) {
    const PictureChange& change = record.changes[next_];
    if (change.order > order || (change.order == order && change.clock > 0)) {
      break;
    }
    take(change);
    ++next_;
  }
  line_first_ = next_;
  return registers_;
}

bool RegisterTimeline::next_in_line(unsigned order, unsigned& clock) {
  const FrameRecord& record = *record_;
  if (ended_) {
    return false;
  }
  while (next_ < record.change_count && record.changes[next_].order == order) {
    const PictureChange& change = record.changes[next_];
    // The cursor stays on the write found, so asking again gives the same one until take_in_line
    // moves past it.
    if (change.at_its_dot()) {
      clock = change.clock;
      return true;
    }
    ++next_;
  }
  return false;
}

unsigned RegisterTimeline::writes_to_line_end(unsigned order) const {
  const FrameRecord& record = *record_;
  unsigned end = next_;
  while (end < record.change_count && record.changes[end].order <= order) {
    ++end;
  }
  return end;
}

void RegisterTimeline::take_in_line() {
  // Needs a next_in_line that has just returned true, as the cursor is not checked here.
  take(record_->changes[next_++]);
}

}  // namespace sim
