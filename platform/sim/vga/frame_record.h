#pragma once

#include <cstdint>

#include "sim/vga/attribute_controller.h"
#include "sim/vga/crt_controller.h"
#include "sim/vga/dac.h"
#include "sim/vga/sequencer.h"

namespace sim {

// The registers that the picture reads while the beam draws: the sequencer's, the CRT
// controller's, the attribute controller's and the DAC.
struct PictureRegisters {
  SequencerRegisters sequencer;
  CrtControllerRegisters crtc;
  AttributeControllerRegisters attribute;
  Dac dac;
};

// One write that changed the picture, and the first scan line it reaches.
struct PictureChange {
  enum class Target : std::uint8_t {
    sequencer,          // sequencer register `index` became value[0]
    crtc,               // CRT controller register `index`
    attribute,          // attribute controller register `index`
    attribute_address,  // the Attribute Address register, for its Palette Address Source bit
    dac_colour,         // DAC colour `index` became value[0..2] (red, green, blue)
    pel_mask,           // the PEL Mask became value[0]
  };

  // Scan lines from the frame's start (the vertical retrace) to the first line drawn with the
  // change: a write while the beam is on a line reaches the lines that begin after it.
  std::uint16_t order = 0;
  Target target = Target::sequencer;
  std::uint8_t index = 0;
  std::uint8_t value[3] = {};
};

// One frame as the beam draws it: the registers at the start of the vertical retrace that begins
// it, when the CRT controller takes the start address, and every picture write until the next
// one, each with the scan line it reaches. Trivially copyable and of a fixed size, so that it can
// be handed to the monitor as it is. A frame with more writes than the log holds keeps what fits;
// from the line of the first write it could not keep, the frame is drawn with the registers as
// the frame ends.
struct FrameRecord {
  static constexpr unsigned capacity = 8192;
  static constexpr std::uint16_t never_full = 0xFFFF;

  PictureRegisters first;
  PictureRegisters last;                   // as the frame ends; meaningful once it has
  std::uint16_t total_lines = 449;         // Vertical Total, when the frame began
  std::uint16_t retrace_start_line = 412;  // the scan line the frame starts at
  std::uint16_t change_count = 0;
  std::uint16_t full_from = never_full;  // the order of the first write not kept
  bool mode_set = false;                 // the video BIOS set a mode during the frame
  PictureChange changes[capacity] = {};

  // A frame that starts with `registers` and ends with them, with no write in between.
  void begin(const PictureRegisters& registers, unsigned total, unsigned retrace_start) {
    first = registers;
    last = registers;
    total_lines = static_cast<std::uint16_t>(total);
    retrace_start_line = static_cast<std::uint16_t>(retrace_start < total ? retrace_start : 0);
    change_count = 0;
    full_from = never_full;
    mode_set = false;
  }

  // Adds a change, in order: one that names an earlier line than the previous one (the timing
  // changed under the frame) reaches the previous one's line.
  void add(PictureChange change) {
    if (change_count > 0 && change.order < changes[change_count - 1].order) {
      change.order = changes[change_count - 1].order;
    }
    if (full_from != never_full) {
      return;
    }
    if (change_count == capacity) {
      full_from = change.order;
      return;
    }
    changes[change_count++] = change;
  }

  // Copies the frame into `to`, the part of the log in use only.
  void copy_to(FrameRecord& to) const;
};

// `registers` as `change` leaves them.
void apply(const PictureChange& change, PictureRegisters& registers);

}  // namespace sim
