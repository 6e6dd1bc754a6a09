#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/vga/attribute_controller.h"
#include "sim/vga/crt_controller.h"
#include "sim/vga/dac.h"
#include "sim/vga/sequencer.h"

namespace sim {

// The registers that the picture reads while the beam draws: the sequencer's, the CRT
// controller's, the attribute controller's with its address, and the DAC.
struct PictureRegisters {
  SequencerRegisters sequencer;
  CrtControllerRegisters crtc;
  AttributeControllerRegisters attribute;
  AttributeController::Address attribute_address;
  Dac dac;
};

// One write that changed the picture, and where the beam was when it landed.
struct PictureChange {
  enum class Target : std::uint8_t {
    sequencer,          // sequencer register `index` became value[0]
    crtc,               // CRT controller register `index`
    attribute,          // attribute controller register `index`
    attribute_address,  // the Attribute Address register, for its Palette Address Source bit
    dac_colour,         // DAC colour `index` became value[0..2] (red, green, blue)
    pel_mask,           // the PEL Mask became value[0]
  };

  // Scan lines from the frame's start (the vertical retrace) to the line the beam was on, and
  // the dot clock cycle of that line (0: before the line began). The colours (the DAC, the PEL
  // Mask, the attribute palette, overscan and address) change at that dot; the registers the CRT
  // controller and the sequencer take for a whole line (and the attribute controller's mode and
  // panning) from the next line that begins.
  std::uint16_t order = 0;
  Target target = Target::sequencer;
  std::uint8_t index = 0;
  std::uint8_t value[3] = {};
  std::uint16_t clock = 0;

  // Whether the change reaches the dots of the line it landed on.
  bool at_its_dot() const {
    switch (target) {
      case Target::dac_colour:
      case Target::pel_mask:
      case Target::attribute_address:
        return true;
      case Target::attribute:
        return index != offsetof(AttributeControllerRegisters, mode_control) &&
               index != offsetof(AttributeControllerRegisters, horizontal_pel_panning);
      default:
        return false;
    }
  }
  // The first line it reaches from that line's start.
  unsigned first_whole_line() const { return order + (clock > 0 ? 1u : 0u); }

  friend bool operator==(const PictureChange&, const PictureChange&) = default;
};

// One frame as the beam draws it: the registers at the start of the vertical retrace that begins
// it, when the CRT controller takes the start address, every picture write until the next one,
// each with the beam's position, and what the CRT controller fetched from memory for each
// displayed scan line as the beam drew it. Trivially copyable and of a fixed size, so that it can
// be handed to the monitor as it is. A frame with more writes than the log holds keeps what fits;
// from the line of the first write it could not keep, the frame is drawn with the registers as
// the frame ends.
struct FrameRecord {
  static constexpr unsigned capacity = 8192;
  static constexpr std::uint16_t never_full = 0xFFFF;
  // Lines and characters whose fetch the record keeps: more than any mode of the VGA's BIOS
  // (480 lines of 81 characters at most), and lines beyond are drawn from the memory given.
  static constexpr unsigned most_lines = 1024;
  static constexpr unsigned fetch_capacity = 65536;
  static constexpr std::uint32_t not_fetched = 0xFFFFFFFF;

  PictureRegisters first;
  PictureRegisters last;                   // as the frame ends; meaningful once it has
  std::uint16_t total_lines = 449;         // Vertical Total, when the frame began
  std::uint16_t retrace_start_line = 412;  // the scan line the frame starts at
  std::uint16_t change_count = 0;
  std::uint16_t full_from = never_full;  // the order of the first write not kept
  bool mode_set = false;                 // the video BIOS set a mode during the frame
  bool retimed = false;                  // the raster's timing changed during the frame
  // Vertical retraces since power-on when the frame began: the blink of the cursor (every 16
  // frames) and of the blinking characters (every 32) counts them.
  std::uint32_t number = 0;
  // Display line L's fetch: characters[L] planes words from fetched[line_fetch[L]], for L below
  // fetched_lines and line_fetch[L] not not_fetched.
  std::uint16_t fetched_lines = 0;
  std::uint32_t fetch_count = 0;
  std::uint32_t line_fetch[most_lines] = {};
  std::uint16_t characters[most_lines] = {};
  PictureChange changes[capacity] = {};
  // The four planes of each character fetched, plane p in byte p.
  std::uint32_t fetched[fetch_capacity] = {};

  // A frame that starts with `registers` and ends with them, with no write in between and
  // nothing fetched.
  void begin(const PictureRegisters& registers, unsigned total, unsigned retrace_start,
             std::uint32_t frame_number = 0) {
    number = frame_number;
    first = registers;
    last = registers;
    total_lines = static_cast<std::uint16_t>(total);
    retrace_start_line = static_cast<std::uint16_t>(retrace_start < total ? retrace_start : 0);
    change_count = 0;
    full_from = never_full;
    mode_set = false;
    retimed = false;
    fetched_lines = 0;
    fetch_count = 0;
  }

  // Adds a change, in order: one that names an earlier position than the previous one (the
  // timing changed under the frame) lands where the previous one did.
  void add(PictureChange change) {
    if (change_count > 0) {
      const PictureChange& previous = changes[change_count - 1];
      if (change.order < previous.order ||
          (change.order == previous.order && change.clock < previous.clock)) {
        change.order = previous.order;
        change.clock = previous.clock;
      }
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

  // Room for display line `line`'s fetch of `count` characters, or nullptr when the record has
  // none left (the line is then drawn from the memory the picture is given). Lines come in order.
  std::uint32_t* fetch_line(unsigned line, unsigned count) {
    if (line >= most_lines || line < fetched_lines || count > fetch_capacity - fetch_count) {
      return nullptr;
    }
    for (unsigned skipped = fetched_lines; skipped < line; ++skipped) {
      line_fetch[skipped] = not_fetched;
    }
    line_fetch[line] = fetch_count;
    characters[line] = static_cast<std::uint16_t>(count);
    fetched_lines = static_cast<std::uint16_t>(line + 1);
    std::uint32_t* room = &fetched[fetch_count];
    fetch_count += count;
    return room;
  }
  // Display line `line`'s fetch when it holds `count` characters at least, or nullptr.
  const std::uint32_t* line_fetched(unsigned line, unsigned count) const {
    if (line >= fetched_lines || line_fetch[line] == not_fetched || characters[line] < count) {
      return nullptr;
    }
    return &fetched[line_fetch[line]];
  }

  // Copies the frame into `to`, the parts of the logs in use only.
  void copy_to(FrameRecord& to) const;
};

// `registers` as `change` leaves them.
void apply(const PictureChange& change, PictureRegisters& registers);

// The registers of a frame line by line, as its record gives them: what each line begins with,
// and the writes that land within it at their dots. From the first write the log could not keep,
// the registers as the frame ends.
class RegisterTimeline {
 public:
  RegisterTimeline() = default;
  explicit RegisterTimeline(const FrameRecord& record) { start(record); }
  void start(const FrameRecord& record);

  // The registers as line `order` (counted from the frame's start) begins: every write of the
  // lines before applied. Lines come in order.
  const PictureRegisters& begin_line(unsigned order);
  // The dot clock of the next write within line `order` that reaches its dots; false when the
  // line has none left. The line's other writes wait for the next line. take_in_line applies it.
  bool next_in_line(unsigned order, unsigned& clock);
  void take_in_line();
  // The writes of the log up to the end of line `order`, those of the lines before included.
  unsigned writes_to_line_end(unsigned order) const;

  const PictureRegisters& registers() const { return registers_; }
  // The count of the writes applied so far.
  unsigned writes_applied() const { return writes_applied_; }
  // The DAC colours written since forget_colours_written(), by index, unless every colour may
  // have changed since: the PEL Mask written, the registers as the frame ends taken, or more
  // colours written than it keeps the indices of.
  bool all_colours_written() const { return all_colours_written_; }
  const std::uint8_t* colours_written() const { return colours_written_; }
  unsigned colours_written_count() const { return colours_written_count_; }
  void forget_colours_written() {
    colours_written_count_ = 0;
    all_colours_written_ = false;
  }

 private:
  void take(const PictureChange& change);

  const FrameRecord* record_ = nullptr;
  PictureRegisters registers_;
  unsigned next_ = 0;
  unsigned line_first_ = 0;  // the first write of the line begun last
  unsigned writes_applied_ = 0;
  std::uint8_t colours_written_[64] = {};
  unsigned colours_written_count_ = 0;
  bool all_colours_written_ = false;
  bool ended_ = false;
};

}  // namespace sim
