#include "sim/vga/vga.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "sim/core/clock.h"
#include "sim/vga/bios_modes.h"
#include "sim/vga/vga_state_text.h"

namespace sim {

namespace {

using Path = WindowPath;
using MemoryMap = GraphicsControllerRegisters::MemoryMap;

enum Port : std::uint16_t {
  crtc_index_mono = 0x3B4,
  crtc_data_mono = 0x3B5,
  input_status_1_mono = 0x3BA,  // Feature Control when written
  attribute_index_data = 0x3C0,
  attribute_data_read = 0x3C1,
  misc_output_write = 0x3C2,  // Input Status 0 when read
  sequencer_index = 0x3C4,
  sequencer_data = 0x3C5,
  dac_pel_mask = 0x3C6,
  dac_read_address = 0x3C7,  // DAC State when read
  dac_write_address = 0x3C8,
  dac_data = 0x3C9,
  feature_control_read = 0x3CA,
  misc_output_read = 0x3CC,
  graphics_index = 0x3CE,
  graphics_data = 0x3CF,
  crtc_index_colour = 0x3D4,
  crtc_data_colour = 0x3D5,
  input_status_1_colour = 0x3DA,  // Feature Control when written
};

constexpr std::uint8_t not_decoded = 0xFF;
using Target = PictureChange::Target;

// While the picture is watched, the machine polls the beam's fetch this often as the beam draws.
constexpr unsigned lines_between_looks = 4;

}  // namespace

bool Vga::owns_port(std::uint16_t port) noexcept {
  return (port >= 0x3C0 && port <= 0x3CF) || port == crtc_index_mono || port == crtc_data_mono ||
         port == input_status_1_mono || port == crtc_index_colour || port == crtc_data_colour ||
         port == input_status_1_colour;
}

// The CRT controller and Input Status 1 answer at 0x3Dx or at 0x3Bx, as the I/O Address Select
// bit of the Miscellaneous Output register says: such a port by its 0x3Dx name, or 0 when the
// other set is selected.
std::uint16_t Vga::decoded_port(std::uint16_t port) const {
  const std::uint16_t block = port & 0xFFF0;
  if (block != 0x3B0 && block != 0x3D0) {
    return port;
  }
  const std::uint16_t selected = misc_.colour_io_addresses() ? 0x3D0 : 0x3B0;
  if (block != selected) {
    return 0;
  }
  return static_cast<std::uint16_t>(port - block + 0x3D0);
}

std::uint8_t Vga::read_port(std::uint16_t port, Nanoseconds now) noexcept {
  switch (decoded_port(port)) {
    case attribute_index_data:
      return attribute_.read_address();
    case attribute_data_read:
      return attribute_.read_data();
    case misc_output_write:
      return 0x00;  // Input Status 0: no switch sense, no CRT interrupt
    case sequencer_index:
      return sequencer_.read_index();
    case sequencer_data:
      return sequencer_.read_data();
    case dac_pel_mask:
      return dac_.pel_mask;
    case dac_read_address:
      return dac_.read_state();
    case dac_write_address:
      return dac_.read_write_address();
    case dac_data:
      return dac_.read_data();
    case feature_control_read:
      return feature_control_;
    case misc_output_read:
      return misc_.value;
    case graphics_index:
      return graphics_.read_index();
    case graphics_data:
      return graphics_.read_data();
    case crtc_index_colour:
      return crtc_.read_index();
    case crtc_data_colour:
      return crtc_.read_data();
    case input_status_1_colour:
      return read_input_status_1(now);
    default:
      return not_decoded;
  }
}

void Vga::write_port(std::uint16_t port, std::uint8_t value, Nanoseconds now) noexcept {
  switch (decoded_port(port)) {
    case attribute_index_data: {
      roll_frames(now);
      const bool data = attribute_.expecting_data;
      const bool picture_was_on = attribute_.picture_on();
      attribute_.write(value);
      if (data && attribute_.index() < AttributeControllerRegisters::count) {
        note_change(now, Target::attribute, attribute_.index(), attribute_.reg[attribute_.index()]);
      } else if (!data && attribute_.picture_on() != picture_was_on) {
        note_change(now, Target::attribute_address, 0, attribute_.address);
      }
      break;
    }
    case misc_output_write:
      misc_.value = value;
      mode_registers_changed();
      timing_registers_changed(now);
      break;
    case sequencer_index:
      sequencer_.write_index(value);
      break;
    case sequencer_data: {
      roll_frames(now);
      sequencer_.write_data(value);
      if (sequencer_.index < SequencerRegisters::count) {
        note_change(now, Target::sequencer, sequencer_.index, sequencer_.reg[sequencer_.index]);
      }
      mode_registers_changed();
      if (sequencer_.index == SequencerRegisters::clocking_mode) {
        timing_registers_changed(now);
      }
      break;
    }
    case dac_pel_mask: {
      roll_frames(now);
      dac_.pel_mask = value;
      note_change(now, Target::pel_mask, 0, value);
      break;
    }
    case dac_read_address:
      dac_.write_read_address(value);
      break;
    case dac_write_address:
      dac_.write_write_address(value);
      break;
    case dac_data: {
      const std::uint8_t colour = dac_.address;
      const bool completes = dac_.component == 2;
      if (!completes) {
        dac_.write_data(value);
        break;
      }
      roll_frames(now);
      dac_.write_data(value);
      const DacColour& written = dac_.colours[colour];
      note_change(now, Target::dac_colour, colour, written.red, written.green, written.blue);
      break;
    }
    case graphics_index:
      graphics_.write_index(value);
      break;
    case graphics_data:
      graphics_.write_data(value);
      mode_registers_changed();
      break;
    case crtc_index_colour:
      crtc_.write_index(value);
      break;
    case crtc_data_colour: {
      roll_frames(now);
      crtc_.write_data(value);
      if (crtc_.index < CrtControllerRegisters::count) {
        note_change(now, Target::crtc, crtc_.index, crtc_.reg[crtc_.index]);
      }
      if (crtc_.index <= CrtControllerRegisters::vertical_display_end) {
        timing_registers_changed(now);
      }
      break;
    }
    case input_status_1_colour:
      feature_control_ = value & 0x03;
      break;
    default:
      break;
  }
}

std::uint8_t Vga::read_input_status_1(Nanoseconds now) {
  attribute_.reset_flip_flop();
  return raster_.input_status(now);
}

bool Vga::memory_decoded() const {
  const MemoryMap map = graphics_.memory_map();
  return misc_.ram_enabled() && (map == MemoryMap::a0000_128k || map == MemoryMap::a0000_64k);
}

// Chooses how the window serves the next accesses. A fast path does exactly what the general
// one would in the same register state, latches included.
void Vga::mode_registers_changed() {
  const bool decoded = memory_decoded();
  Path store = Path::out_of_line;
  Path load = Path::out_of_line;
  if (!decoded) {
    store = load = Path::not_decoded;
  } else {
    const bool plain_stores =
        graphics_.write_mode() == 0 && graphics_.set_reset_enabled_planes() == 0 &&
        graphics_.rotate_count() == 0 &&
        graphics_.function() == GraphicsControllerRegisters::Function::replace &&
        graphics_.written_bits() == 0xFF && sequencer_.write_planes() == 0x0F;
    const bool plain_loads = graphics_.read_mode() == 0;
    if (sequencer_.chain4()) {
      if (plain_stores) {
        store = Path::chain4;
      }
      if (plain_loads) {
        load = Path::chain4;
      }
    } else {
      if (plain_stores && sequencer_.odd_even_disabled()) {
        store = Path::planar;
      }
      if (plain_loads && !graphics_.odd_even_reads()) {
        load = Path::planar;
      }
    }
  }
  window_.choose_paths(store, load, decoded, graphics_.read_plane());
}

void Vga::timing_registers_changed(Nanoseconds now) {
  const RasterTiming timing = RasterTiming::from_registers(misc_, sequencer_, crtc_);
  if (timing == raster_.timing()) {
    return;
  }
  roll_frames(now);
  fetch_lines(frame_position(now).lines_begun());
  raster_.retime(timing, now);
  frames_[drawing_].retimed = true;
  drawing_ends_ns_ = raster_.retrace_after(now);
}

PictureRegisters Vga::picture_registers() const {
  return PictureRegisters{sequencer_, crtc_, attribute_, dac_};
}

// The frame the beam draws ends at the start of a vertical retrace; the first write or look
// after it closes the record with the registers as they stand (nothing has changed them since)
// and starts the next. When more than one retrace has passed, the last whole frame had no write.
void Vga::roll_frames(Nanoseconds now) {
  if (now < drawing_ends_ns_) {
    return;
  }
  FrameRecord& ended = frames_[drawing_];
  fetch_lines(ended.total_lines);
  ended.last = picture_registers();
  const auto half_frame = static_cast<Nanoseconds>(raster_.timing().frame_period_ns() / 2);
  if (raster_.next_retrace_start(drawing_ends_ns_ + half_frame) <= now) {
    ended.begin(ended.last, raster_.timing().total_lines, raster_.timing().retrace_start_line);
    beam_registers_.start(ended);
    beam_counters_.start(ended.first.crtc);
    fetched_order_ = 0;
    fetch_lines(ended.total_lines);
  }
  whole_frame_drawn_ = true;
  drawing_ ^= 1;
  begin_frame_record(frames_[drawing_], now);
}

void Vga::begin_frame_record(FrameRecord& record, Nanoseconds now) {
  record.begin(picture_registers(), raster_.timing().total_lines,
               raster_.timing().retrace_start_line);
  beam_registers_.start(record);
  beam_counters_.start(record.first.crtc);
  fetched_order_ = 0;
  drawing_ends_ns_ = raster_.retrace_after(now);
}

// The CRT controller's fetch, from memory as it is now, for the lines of the frame being drawn
// from the next one not yet fetched to the one `order_end` lines into the frame.
void Vga::fetch_lines(unsigned order_end) {
  if (!watched_) {
    return;
  }
  FrameRecord& record = frames_[drawing_];
  const unsigned total = record.total_lines;
  const unsigned end = std::min(order_end, total);
  for (; fetched_order_ < end; ++fetched_order_) {
    const unsigned line = (record.retrace_start_line + fetched_order_) % total;
    const PictureRegisters& r = beam_registers_.begin_line(fetched_order_);
    const LineSource source = beam_counters_.begin_line(line, r);
    if (line < picture_height(r)) {
      const unsigned count = characters_fetched(r);
      if (std::uint32_t* room = record.fetch_line(line, count)) {
        fetch_characters(r.crtc, source.row_start, count, window_.memory().bytes(), room);
      }
    }
    beam_counters_.end_line(line, r);
  }
}

void Vga::watch(bool watched_by_others) noexcept {
  watched_ = watched_by_others || screenshots_.wanted();
  next_look_ns_ = never;
}

Nanoseconds Vga::follow_beam(Nanoseconds now) noexcept {
  if (!watched_) {
    return next_look_ns_ = never;
  }
  roll_frames(now);
  fetch_lines(frame_position(now).lines_begun());
  // A few lines on; from the last displayed line, at the retrace that ends the frame.
  const FrameRecord& record = frames_[drawing_];
  const unsigned total = record.total_lines;
  const unsigned last_displayed = std::min(picture_height(picture_registers()), total) - 1;
  const unsigned last_order = (last_displayed + total - record.retrace_start_line) % total;
  Nanoseconds next = drawing_ends_ns_;
  if (fetched_order_ <= last_order) {
    next = std::min(next, now + Nanoseconds{lines_between_looks} * raster_.timing().line_ns());
  }
  return next_look_ns_ = next;
}

Vga::FramePosition Vga::frame_position(Nanoseconds now) const {
  const FrameRecord& record = frames_[drawing_];
  const RasterPosition beam = raster_.position(now);
  const unsigned total = record.total_lines;
  const unsigned line = beam.line < total ? beam.line : total - 1;
  return FramePosition{(line + total - record.retrace_start_line) % total, beam.clock};
}

void Vga::note_change(Nanoseconds now, PictureChange::Target target, std::uint8_t index,
                      std::uint8_t value0, std::uint8_t value1, std::uint8_t value2) {
  const FramePosition at = frame_position(now);
  frames_[drawing_].add(PictureChange{static_cast<std::uint16_t>(at.order),
                                      target,
                                      index,
                                      {value0, value1, value2},
                                      static_cast<std::uint16_t>(at.clock)});
}

// A mode set changes every register at once: each is one write, at the line the beam is on.
void Vga::note_whole_state(Nanoseconds now) {
  for (std::uint8_t index = 0; index < SequencerRegisters::count; ++index) {
    note_change(now, Target::sequencer, index, sequencer_.reg[index]);
  }
  for (std::uint8_t index = 0; index < CrtControllerRegisters::count; ++index) {
    note_change(now, Target::crtc, index, crtc_.reg[index]);
  }
  for (std::uint8_t index = 0; index < AttributeControllerRegisters::count; ++index) {
    note_change(now, Target::attribute, index, attribute_.reg[index]);
  }
  note_change(now, Target::attribute_address, 0, attribute_.address);
  for (unsigned index = 0; index < dac_.colours.size(); ++index) {
    const DacColour& colour = dac_.colours[index];
    note_change(now, Target::dac_colour, static_cast<std::uint8_t>(index), colour.red, colour.green,
                colour.blue);
  }
  note_change(now, Target::pel_mask, 0, dac_.pel_mask);
  frames_[drawing_].mode_set = true;
}

const FrameRecord& Vga::last_whole_frame(Nanoseconds now) noexcept {
  roll_frames(now);
  return frames_[drawing_ ^ 1];
}

void Vga::load_standard_mode(std::uint8_t mode, Nanoseconds now) {
  const StandardMode* standard = find_standard_mode(mode & 0x7F);
  if (standard == nullptr) {
    return;
  }
  roll_frames(now);

  misc_.value = standard->miscellaneous_output;
  sequencer_.reg = standard->sequencer;
  // The BIOS lifts the CRTC's write protection, loads all its registers and lets Vertical
  // Retrace End set the protection again.
  crtc_.reg = standard->crtc;
  graphics_.reg = standard->graphics_controller;
  attribute_.reg = standard->attribute;
  attribute_.address = AttributeControllerRegisters::palette_address_source_bit;
  attribute_.reset_flip_flop();
  dac_.colours = *standard->palette;
  dac_.write_write_address(0);
  dac_.pel_mask = 0xFF;

  if ((mode & 0x80) == 0) {
    window_.memory().fill(0);
    if (!standard->graphics) {
      // The text buffer at B8000: each word a blank (plane 0) with attribute 07 (plane 1), the
      // odd/even addressing putting both at the even offset.
      for (std::uint32_t offset = 0; offset < 0x8000; offset += 2) {
        window_.memory().set_plane_byte(0, offset, 0x20);
        window_.memory().set_plane_byte(1, offset, 0x07);
      }
    }
  }
  note_whole_state(now);
  mode_registers_changed();
  timing_registers_changed(now);
}

bool Vga::bios_set_mode(std::uint8_t mode, Nanoseconds now) noexcept {
  if (find_standard_mode(mode & 0x7F) == nullptr) {
    return false;
  }
  if (graphics_on_display()) {
    take_screenshot(now);
  }
  load_standard_mode(mode, now);
  return true;
}

void Vga::reset(Nanoseconds now, const char* screenshot_path) {
  screenshots_.reset(screenshot_path);
  watched_ = false;
  misc_ = MiscellaneousOutput{};
  sequencer_ = SequencerRegisters{};
  crtc_ = CrtControllerRegisters{};
  graphics_ = GraphicsControllerRegisters{};
  attribute_ = AttributeControllerRegisters{};
  dac_ = Dac{};
  feature_control_ = 0;
  drawing_ends_ns_ = never;
  window_.power_on();
  load_standard_mode(0x03, now);
  raster_.start(raster_.timing(), now);
  drawing_ = 0;
  begin_frame_record(frames_[0], now);
  frames_[1].begin(picture_registers(), raster_.timing().total_lines,
                   raster_.timing().retrace_start_line);
  whole_frame_drawn_ = false;
  watch(false);
}

// A frame whose every line is drawn with the registers as they are now.
std::unique_ptr<FrameRecord> Vga::steady_record() const {
  auto steady = std::make_unique<FrameRecord>();
  steady->begin(picture_registers(), raster_.timing().total_lines,
                raster_.timing().retrace_start_line);
  return steady;
}

Frame Vga::render_picture() const {
  return sim::render_picture(*steady_record(), window_.memory().bytes());
}

// The last whole frame the beam drew, when it showed the graphics mode on display all through,
// with the memory the beam found; before the first such frame (the mode was set within this frame
// or the last), the mode as its registers and its memory stand.
Frame Vga::screenshot_picture(Nanoseconds now) {
  const FrameRecord& last = last_whole_frame(now);
  const bool whole = whole_frame_drawn_ && !last.mode_set && !frames_[drawing_].mode_set &&
                     last.first.attribute.graphics();
  return whole ? sim::render_picture(last, window_.memory().bytes()) : render_picture();
}

void Vga::take_screenshot(Nanoseconds now) noexcept {
  // With BLITMARK_VGA_STATE, the frame's state as text beside its picture.
  screenshots_.take([this, now] { return screenshot_picture(now); },
                    [this, now](const char* name) {
                      if (!vga_state_wanted()) {
                        return 0;
                      }
                      const std::string text =
                          vga_state_text(std::string("screenshot ") + name, last_whole_frame(now),
                                         raster_.timing());
                      return write_vga_state(vga_state_path(name), text) ? 0 : errno;
                    });
}

void Vga::at_exit(Nanoseconds now) noexcept {
  if (graphics_on_display()) {
    take_screenshot(now);
  }
}

}  // namespace sim
