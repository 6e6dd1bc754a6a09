#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sim/host/whole_file.h"

namespace sim {

struct FrameRecord;

// The displayed frame as an RGB image, one pixel per pixel of the mode (a pair of dot clocks in
// 256-colour mode, one dot otherwise), and either one row per displayed scan line or one row per
// row of the mode (see render_frame and render_picture).
struct Frame {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgb;  // row by row, three bytes a pixel

  struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };
  Rgb pixel(unsigned x, unsigned y) const {
    const std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  }
};

// The graphics frame that `record` puts on the screen, scan line by scan line as the beam draws
// it: each line out of what the CRT controller fetched for it as the beam drew it (kept in the
// record while the picture is watched; otherwise from `planes`, the adapter's 256 KB interleaved
// as VideoMemory keeps them, as they are), with the registers as the writes before it left them,
// and a colour written while the beam was on the line (the DAC, the PEL Mask, the attribute
// palette or overscan) from the pixel the beam was at. The CRT controller's start address (with
// the byte panning and the preset row scan) as it stood at the start of the vertical retrace,
// the row offset, addressing mode, scan line doubling and line compare split, the attribute
// controller's panning (held at 0 from a line compare match to the next vertical retrace when
// PEL Panning Compatibility is set) and palette address source, the PEL Mask and the DAC. One
// row per displayed scan line: mode 13h and the unchained 320 x 200 mode give 320 x 400, the
// 320 x 240 mode 320 x 480. The size is the one the frame ends with, the mode's timing's.
inline Frame render_frame(const FrameRecord& record, const std::uint8_t* planes);

// The same frame at the mode's own size, as a screenshot has it: when every pair of scan lines
// starts at one row of memory (mode 13h and the unchained modes draw each row twice), the first
// line of each pair, so 320 x 200 and 320 x 240; otherwise one row per scan line.
Frame render_picture(const FrameRecord& record, const std::uint8_t* planes);

// The whole screen as a monitor shows it, every scan line: the frame (render_frame) with the
// border around it, the parts of the raster that are neither displayed nor blanked, as the CRT
// controller's blanking registers give them, drawn line by line in the attribute controller's
// Overscan Color (on the left as the line began, on the right as the beam left the picture). Its
// size is the mode timing's, whatever the picture does.
struct Screen {
  Frame frame;  // border and picture
  // Where the mode's picture lies in it.
  unsigned picture_x = 0;
  unsigned picture_y = 0;
  unsigned picture_width = 0;
  unsigned picture_height = 0;
  bool rows_doubled = false;  // every pair of scan lines starts at one row of memory

  // The picture alone, as render_frame gives it, into `picture`, whose buffer is kept.
  void picture_into(Frame& picture) const;
  // The picture at the mode's own size, as render_picture gives it.
  void mode_picture_into(Frame& picture) const;
  // The same as new frames (tests look at them).
  Frame picture() const {
    Frame picture;
    picture_into(picture);
    return picture;
  }
  Frame mode_picture() const {
    Frame picture;
    mode_picture_into(picture);
    return picture;
  }
};

// The same, frame after frame, into buffers it keeps: a frame the size of the one before
// allocates nothing and faults no page in again (a monitor draws 70 a second).
class ScreenRenderer {
 public:
  ScreenRenderer();
  ~ScreenRenderer();
  ScreenRenderer(const ScreenRenderer&) = delete;
  ScreenRenderer& operator=(const ScreenRenderer&) = delete;

  // The screen, valid until the next call; its frame may be swapped for another of the caller's
  // (and is then composed afresh), but not written to. A line drawn from what the same line of
  // the frame before was drawn from is not drawn again.
  Screen& render(const FrameRecord& record, const std::uint8_t* planes);
  // Whether the last screen, picture and border, is the one before it again.
  bool same_as_before() const;

 private:
  struct Lines;
  std::unique_ptr<Lines> lines_;
  Screen screen_;
  const std::uint8_t* composed_ = nullptr;  // the buffer the screen was composed in last
};

// One screen by a renderer of its own (tests and benchmarks draw one at a time).
inline Screen render_screen(const FrameRecord& record, const std::uint8_t* planes) {
  ScreenRenderer renderer;
  return std::move(renderer.render(record, planes));
}

// The frame is the picture of the screen.
inline Frame render_frame(const FrameRecord& record, const std::uint8_t* planes) {
  return render_screen(record, planes).picture();
}

// Writes `frame` as an 8-bit RGB PNG file, whole or not at all (see WholeFile); false when the
// file cannot be written, with the reason in errno.
bool write_png(const Frame& frame, const char* path, NameGiven given = NameGiven::by_user);
// The same into `file`, begun and left for its caller to finish.
bool write_png(const Frame& frame, WholeFile& file);

}  // namespace sim
