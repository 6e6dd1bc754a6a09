#include "sim/display/display.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "sim/display/vga_state_text.h"
#include "sim/vga/raster_timing.h"
#include "sim/vga/video_memory.h"

namespace sim {

namespace {

using Target = PictureChange::Target;

// While the picture is watched, the machine polls the beam's fetch at every scan line as the beam
// draws, so that each line shows memory as it was when the line began, in every run.
constexpr unsigned lines_between_fetches = 1;

}  // namespace

void Display::reset(const char* screenshot_path) noexcept {
  screenshots_.reset(screenshot_path);
  watched_ = false;
  drawing_ends_ns_ = never;
}

void Display::start(Nanoseconds now) noexcept {
  drawing_ = 0;
  frames_begun_ = 0;
  mode_set_since_power_on_ = false;  // the power-on mode is the machine's
  begin_frame_record(frames_[0], now);
  frames_[1].begin(picture_registers(), raster_->timing().total_lines,
                   raster_->timing().retrace_start_line);
  whole_frame_drawn_ = false;
  watch(false);
}

bool Display::graphics_on_display() const noexcept {
  return attribute_->mode_control.graphics_mode;
}

PictureRegisters Display::picture_registers() const {
  return PictureRegisters{*sequencer_, *crtc_, *attribute_, attribute_->address, *dac_};
}

void Display::before_write(Nanoseconds now) noexcept {
  close_ended_frame(now);
}

void Display::before_retiming(Nanoseconds now) noexcept {
  close_ended_frame(now);
  fetch_lines(frame_position(now).lines_begun());
}

void Display::retimed(Nanoseconds now) noexcept {
  frames_[drawing_].retimed = true;
  drawing_ends_ns_ = raster_->retrace_after(now);
}

// The frame the beam draws ends at the start of a vertical retrace; the first write or look
// after it closes the record with the registers as they stand (nothing has changed them since)
// and starts the next. When more than one retrace has passed, the last whole frame had no write.
void Display::close_ended_frame(Nanoseconds now) {
  if (now < drawing_ends_ns_) {
    return;
  }
  FrameRecord& ended = frames_[drawing_];
  fetch_lines(ended.total_lines);
  ended.last = picture_registers();
  const RasterTiming& timing = raster_->timing();
  const double period_ns = timing.frame_period_ns();
  const auto half_frame = static_cast<Nanoseconds>(period_ns / 2);
  if (raster_->next_retrace_start(drawing_ends_ns_ + half_frame) <= now) {
    // The frames passed with no write or look: the last of them is the last whole frame.
    const auto passed = static_cast<std::uint32_t>(double(now - drawing_ends_ns_) / period_ns);
    frames_begun_ += passed;
    ended.begin(ended.last, timing.total_lines, timing.retrace_start_line, frames_begun_ - 1);
    beam_registers_.start(ended);
    beam_counters_.start(ended.first.crtc);
    fetched_order_ = 0;
    fetch_lines(ended.total_lines);
  }
  whole_frame_drawn_ = true;
  drawing_ ^= 1;
  begin_frame_record(frames_[drawing_], now);
}

void Display::begin_frame_record(FrameRecord& record, Nanoseconds now) {
  record.begin(picture_registers(), raster_->timing().total_lines,
               raster_->timing().retrace_start_line, frames_begun_++);
  beam_registers_.start(record);
  beam_counters_.start(record.first.crtc);
  fetched_order_ = 0;
  drawing_ends_ns_ = raster_->retrace_after(now);
}

// The CRT controller's fetch, from memory as it is now, for the lines of the frame being drawn
// from the next one not yet fetched to the one `order_end` lines into the frame.
void Display::fetch_lines(unsigned order_end) {
  if (!watched_) {
    return;
  }
  FrameRecord& record = frames_[drawing_];
  const unsigned total = record.total_lines;
  const unsigned end = std::min(order_end, total);
  for (; fetched_order_ < end; ++fetched_order_) {
    const unsigned line = (record.retrace_start_line + fetched_order_) % total;
    const PictureRegisters& registers = beam_registers_.begin_line(fetched_order_);
    const LineSource source = beam_counters_.begin_line(line, registers);
    if (line < picture_height(registers)) {
      const unsigned count = characters_fetched(registers);
      if (std::uint32_t* room = record.fetch_line(line, count)) {
        fetch_characters(registers, source, count, memory_->bytes(), room);
      }
    }
    beam_counters_.end_line(line, registers);
  }
}

void Display::watch(bool watched_by_others) noexcept {
  watched_ = watched_by_others || screenshots_.wanted();
  next_fetch_ns_ = never;
}

Nanoseconds Display::fetch_lines_begun(Nanoseconds now) noexcept {
  if (!watched_) {
    return next_fetch_ns_ = never;
  }
  close_ended_frame(now);
  fetch_lines(frame_position(now).lines_begun());
  // At the next line; from the last displayed line, at the retrace that ends the frame.
  const FrameRecord& record = frames_[drawing_];
  const unsigned total = record.total_lines;
  const unsigned last_displayed = std::min(picture_height(picture_registers()), total) - 1;
  const unsigned last_order = (last_displayed + total - record.retrace_start_line) % total;
  Nanoseconds next = drawing_ends_ns_;
  if (fetched_order_ <= last_order) {
    next = std::min(next, now + Nanoseconds{lines_between_fetches} * raster_->timing().line_ns());
  }
  return next_fetch_ns_ = next;
}

Display::FramePosition Display::frame_position(Nanoseconds now) const {
  const FrameRecord& record = frames_[drawing_];
  const RasterPosition beam = raster_->position(now);
  const unsigned total = record.total_lines;
  const unsigned line = beam.line < total ? beam.line : total - 1;
  return FramePosition{(line + total - record.retrace_start_line) % total, beam.clock};
}

void Display::written(Nanoseconds now, PictureChange::Target target, std::uint8_t index,
                      std::uint8_t value0, std::uint8_t value1, std::uint8_t value2) noexcept {
  const FramePosition at = frame_position(now);
  frames_[drawing_].add(PictureChange{static_cast<std::uint16_t>(at.order),
                                      target,
                                      index,
                                      {value0, value1, value2},
                                      static_cast<std::uint16_t>(at.clock)});
}

void Display::mode_set(Nanoseconds now) noexcept {
  for (std::uint8_t index = 0; index < Sequencer::count; ++index) {
    written(now, Target::sequencer, index, sequencer_->read_register(index));
  }
  for (std::uint8_t index = 0; index < CrtController::count; ++index) {
    written(now, Target::crtc, index, crtc_->read_register(index));
  }
  for (std::uint8_t index = 0; index < AttributeController::count; ++index) {
    written(now, Target::attribute, index, attribute_->read_register(index));
  }
  written(now, Target::attribute_address, 0, attribute_->read_address());
  for (unsigned index = 0; index < dac_->colours.size(); ++index) {
    const DacColour& colour = dac_->colours[index];
    written(now, Target::dac_colour, static_cast<std::uint8_t>(index), colour.red, colour.green,
            colour.blue);
  }
  written(now, Target::pel_mask, 0, dac_->pel_mask);
  frames_[drawing_].mode_set = true;
  mode_set_since_power_on_ = true;
}

const FrameRecord& Display::last_whole_frame(Nanoseconds now) noexcept {
  close_ended_frame(now);
  return frames_[drawing_ ^ 1];
}

bool Display::finish(Nanoseconds now) {
  if (!graphics_on_display()) {
    return false;
  }
  const Frame before = sim::render_picture(last_whole_frame(now), memory_->bytes());
  // Two frames on, with nothing written: the frame being drawn ends, and the next one, drawn
  // whole from the registers and memory as they stand, is the last whole frame.
  const auto frame_ns = static_cast<Nanoseconds>(raster_->timing().frame_period_ns());
  const Nanoseconds later = drawing_ends_ns_ + 2 * frame_ns;
  close_ended_frame(later);
  const Frame after = sim::render_picture(last_whole_frame(later), memory_->bytes());
  return whole_frame_drawn_ &&
         (after.width != before.width || after.height != before.height || after.rgb != before.rgb);
}

std::unique_ptr<FrameRecord> Display::steady_record() const {
  auto steady = std::make_unique<FrameRecord>();
  steady->begin(picture_registers(), raster_->timing().total_lines,
                raster_->timing().retrace_start_line, frames_[drawing_].number);
  return steady;
}

Frame Display::render_picture() const {
  return sim::render_picture(*steady_record(), memory_->bytes());
}

// The last whole frame the beam drew, when it showed the mode on display all through, with the
// memory the beam found; before the first such frame (the mode was set within this frame or the
// last), the mode as its registers and its memory stand.
Frame Display::screenshot_picture(Nanoseconds now) {
  const FrameRecord& last = last_whole_frame(now);
  const bool whole = whole_frame_drawn_ && !last.mode_set && !frames_[drawing_].mode_set &&
                     last.first.attribute.mode_control.graphics_mode == graphics_on_display();
  return whole ? sim::render_picture(last, memory_->bytes()) : render_picture();
}

void Display::take_screenshot(Nanoseconds now) noexcept {
  // With BLITMARK_VGA_STATE, the frame's state as text beside its picture.
  screenshots_.take([this, now] { return screenshot_picture(now); },
                    [this, now](const char* name) {
                      if (!vga_state_wanted()) {
                        return 0;
                      }
                      const std::string text =
                          vga_state_text(std::string("screenshot ") + name, last_whole_frame(now),
                                         raster_->timing());
                      return write_vga_state(vga_state_path(name), text) ? 0 : errno;
                    });
}

}  // namespace sim
