// A renderer that draws frame after frame, as the monitor does: each frame comes out as a
// renderer of its own draws it, whatever of it the frame before drew already, and it says when a
// frame is the one before it again.

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/video_bios.h"
#include "sim/display/frame_record.h"
#include "sim/display/picture.h"
#include "sim/display/scan_counters.h"
#include "sim/testing/testing.h"
#include "sim/testing/vga_inside.h"
#include "sim/vga/video_memory.h"
#include "test_support/test_palette.h"

namespace {

using sim::FrameRecord;
using sim::PictureChange;
using Planes = std::vector<std::uint8_t>;

// A frame of the mode as the adapter stands, with the memory as it is.
struct Scene {
  std::unique_ptr<FrameRecord> record = std::make_unique<FrameRecord>();
  Planes planes;
};

Scene scene_now(std::uint32_t frame_number) {
  Scene scene;
  auto adapter = sim::testing::adapter();
  scene.record->begin(adapter.picture_registers(), adapter.timing().total_lines,
                      adapter.timing().retrace_start_line, frame_number);
  const std::uint8_t* bytes = adapter.memory().bytes();
  scene.planes.assign(bytes, bytes + sim::VideoMemory::size_bytes);
  return scene;
}

// The order of display line `line` from the frame's start.
std::uint16_t order_of(const FrameRecord& record, unsigned line) {
  return static_cast<std::uint16_t>(record.total_lines - record.retrace_start_line + line);
}

void add(FrameRecord& record, unsigned line, std::uint16_t clock, PictureChange::Target target,
         std::uint8_t index, std::uint8_t value) {
  record.add({order_of(record, line), target, index, {value, value, value}, clock});
  sim::apply(record.changes[record.change_count - 1], record.last);
}

// Each line's fetch kept in the record, as the adapter keeps it while the monitor watches.
void keep_fetches(Scene& scene) {
  FrameRecord& record = *scene.record;
  sim::ScanCounters counters(record.first.crtc);
  const unsigned height = sim::picture_height(record.first);
  for (unsigned line = 0; line < height; ++line) {
    const sim::LineSource source = counters.begin_line(line, record.first);
    const unsigned count = sim::characters_fetched(record.first);
    sim::fetch_characters(record.first, source, count, scene.planes.data(),
                          record.fetch_line(line, count));
    counters.end_line(line, record.first);
  }
}

// Where pixel (x, y) of mode 13h is in the interleaved planes: character x / 4 of the row, its
// planes at four times its address, the pixel's plane x % 4.
std::size_t mode_13h_pixel(unsigned x, unsigned y) {
  return 16 * (std::size_t{y} * 80 + x / 4) + x % 4;
}

using Change = std::function<void(Scene&)>;

struct Case {
  std::string name;
  int mode;
  Change both;       // made to each frame
  Change second;     // to the second alone
  bool same_screen;  // the second is the first again
  std::uint32_t second_number = 1;
  // The second drawn twice is known to be the same: not when its log filled, as the writes it
  // did not keep may differ.
  bool repeat_known_same = true;
};

const auto nothing = [](Scene&) {};

std::vector<Case> cases() {
  using Target = PictureChange::Target;
  return {
      {"nothing changes", 0x13, nothing, nothing, true},
      {"fetches kept and alike", 0x13, keep_fetches, nothing, true},
      {"one byte of memory on line 123", 0x13, nothing,
       [](Scene& scene) { scene.planes[mode_13h_pixel(17, 123 / 2)] ^= 0x55; }, false},
      {"one fetched character of line 300", 0x13, keep_fetches,
       [](Scene& scene) {
         FrameRecord& record = *scene.record;
         record.fetched[record.line_fetch[300] + 40] ^= 0x01010101;
       },
       false},
      {"a DAC colour the picture shows", 0x13, nothing,
       [](Scene& scene) {
         scene.record->first.dac.colours[0] = {1, 2, 3};
       },
       false},
      {"the PEL Mask", 0x13, nothing, [](Scene& scene) { scene.record->first.dac.pel_mask = 0x7F; },
       false},
      {"the panning", 0x13, nothing,
       [](Scene& scene) { scene.record->first.attribute.horizontal_pel_panning.value.byte = 2; },
       false},
      {"the start address", 0x13, nothing,
       [](Scene& scene) { scene.record->first.crtc.start_address_low = 80; }, false},
      {"the border's colour", 0x13, nothing,
       [](Scene& scene) { scene.record->first.attribute.overscan_color = 9; }, false},
      {"a colour written within line 50", 0x13, nothing,
       [](Scene& scene) { add(*scene.record, 50, 300, Target::dac_colour, 0, 63); }, false},
      {"a colour written within line 50 in both", 0x13,
       [](Scene& scene) { add(*scene.record, 50, 300, Target::dac_colour, 0, 63); }, nothing, true},
      {"a colour written within line 50, then another", 0x13,
       [](Scene& scene) { add(*scene.record, 50, 300, Target::dac_colour, 0, 63); },
       [](Scene& scene) { add(*scene.record, 50, 500, Target::dac_colour, 0, 20); }, false},
      {"a colour written within line 50, another in each", 0x13,
       [](Scene& scene) {
         add(*scene.record, 50, 300, Target::dac_colour, 0, scene.record->number == 0 ? 63 : 20);
       },
       nothing, false},
      {"the panning from line 220", 0x13, nothing,
       [](Scene& scene) {
         add(*scene.record, 220, 0, Target::attribute,
             offsetof(sim::AttributeControllerRegisters, horizontal_pel_panning), 4);
       },
       false},
      {"a log that filled", 0x13, nothing,
       [](Scene& scene) {
         // The frame is drawn from line 399 with the registers it ends with.
         scene.record->full_from = order_of(*scene.record, 399);
         scene.record->last.dac.colours[0] = {1, 2, 3};
       },
       false, 1, false},
      {"text, nothing changes", 0x03, nothing, nothing, true},
      {"text, the cursor blinks off", 0x03, nothing, nothing, false, 8},
      {"text, one character", 0x03, nothing, [](Scene& scene) { scene.planes[4 * 100] = 'Q'; },
       false},
  };
}

void PrintTo(const Case& test, std::ostream* out) {
  *out << test.name;
}

class ScreenRenderer : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    sim::testing::power_on();
    platform::bios_set_video_mode(static_cast<std::uint8_t>(GetParam().mode));
    test_support::load_test_palette();
    sim::VideoMemory& memory = sim::testing::adapter().memory();
    for (std::uint32_t offset = 0; offset < sim::VideoMemory::plane_size; ++offset) {
      for (unsigned plane = 0; plane < 2; ++plane) {
        memory.set_plane_byte(plane, offset, static_cast<std::uint8_t>(offset * 7 + plane * 3));
      }
    }
  }
};

void expect_same_screen(const sim::Screen& drawn, const sim::Screen& fresh) {
  EXPECT_EQ(drawn.frame.width, fresh.frame.width);
  EXPECT_EQ(drawn.frame.height, fresh.frame.height);
  EXPECT_EQ(drawn.picture_x, fresh.picture_x);
  EXPECT_EQ(drawn.picture_y, fresh.picture_y);
  EXPECT_EQ(drawn.rows_doubled, fresh.rows_doubled);
  EXPECT_TRUE(drawn.frame.rgb == fresh.frame.rgb);
}

TEST_P(ScreenRenderer, EachFrameIsWhatARendererOfItsOwnDraws) {
  const Case& test = GetParam();
  Scene first = scene_now(0);
  Scene second = scene_now(test.second_number);
  test.both(first);
  test.both(second);
  test.second(second);

  sim::ScreenRenderer renderer;
  const sim::Screen fresh_first = sim::render_screen(*first.record, first.planes.data());
  const sim::Screen fresh_second = sim::render_screen(*second.record, second.planes.data());
  ASSERT_EQ(fresh_first.frame.rgb == fresh_second.frame.rgb, test.same_screen);

  renderer.render(*first.record, first.planes.data());
  EXPECT_FALSE(renderer.same_as_before());
  const sim::Screen& drawn = renderer.render(*second.record, second.planes.data());
  EXPECT_EQ(renderer.same_as_before(), test.same_screen);
  expect_same_screen(drawn, fresh_second);

  // Back to the first, the screen shown meanwhile swapped for another buffer, as the monitor does.
  sim::Frame shown;
  std::swap(shown, renderer.render(*second.record, second.planes.data()).frame);
  EXPECT_EQ(renderer.same_as_before(), test.repeat_known_same);
  EXPECT_TRUE(shown.rgb == fresh_second.frame.rgb);
  expect_same_screen(renderer.render(*first.record, first.planes.data()), fresh_first);
}

INSTANTIATE_TEST_SUITE_P(Changes, ScreenRenderer, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char c : info.param.name) {
                             name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                           }
                           return name;
                         });

}  // namespace
