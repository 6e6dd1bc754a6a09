/*
 * Turns a list of frame numbers into PNG pictures in three steps: start parses the list and
 * allocates a copy for each number, at_retrace fills the copies while the machine runs, and finish
 * renders and writes them. The sorted numbers and the copies run in parallel under one index, and
 * taken_ divides both into entries already dealt with and entries still awaited. A null copy below
 * taken_ stands for a frame that went by without being copied. Rendering and file output wait for
 * finish, so a retrace costs only a copy of the record.
 */
#include "sim/display/frame_pictures.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "sim/display/display.h"
#include "sim/display/picture.h"
#include "sim/display/vga_state_text.h"
#include "sim/host/output_file.h"
#include "sim/host/quoted_text.h"

namespace sim {
namespace {

// "60,120,180": frame numbers from 1, separated by commas, in any order.
bool parse_frames(std::string_view list, std::vector<std::uint64_t>& frames) {
  for (;;) {
    // Without a comma, find gives npos, which min turns into the length, so the last word runs to
    // the end of the list.
    const std::size_t comma = std::min(list.find(','), list.size());
    const std::string_view word = list.substr(0, comma);
    std::uint64_t frame = 0;
    const auto result = std::from_chars(word.data(), word.data() + word.size(), frame);
    // The end pointer must reach the end of the word, so "60x" is refused although 60 parses. An
    // empty word is refused too, which rules out "60," and "60,,120", and a number too large for
    // 64 bits fails through ec.
    if (word.empty() || result.ec != std::errc{} || result.ptr != word.data() + word.size() ||
        frame == 0) {
      return false;
    }
    frames.push_back(frame);
    if (comma == list.size()) {
      break;
    }
    list.remove_prefix(comma + 1);
  }
  std::sort(frames.begin(), frames.end());
  // at_retrace walks the numbers once, forwards, and takes one entry per frame, so they must
  // ascend without repeats: "120,60,60" becomes 60, 120. The limit in start counts them after
  // this.
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return true;
}

}  // namespace

void FramePictures::start(const char* list, const Display& display, Nanoseconds now) {
  discard();
  if (list == nullptr || list[0] == '\0') {
    return;
  }
  const bool listed = parse_frames(list, frames_);
  if (listed && frames_.size() > most_frames) {
    std::fprintf(stderr,
                 "blitmark: BLITMARK_FRAMES names %zu frames, and a run writes the pictures of at "
                 "most %zu\n",
                 frames_.size(), most_frames);
    std::exit(1);
  }
  if (!listed) {
    std::fprintf(stderr,
                 "blitmark: BLITMARK_FRAMES=%s is not a list of frame numbers such as 60,120 "
                 "(at most %zu, the first frame 1)\n",
                 QuotedPath(list).c_str(), most_frames);
    std::exit(1);
  }
  // The room for every picture is taken now, as none is allocated at a retrace: a memory limit
  // (ulimit -v) that leaves too little is said, and the run goes on without the pictures.
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    Copy* copy = new (std::nothrow) Copy();
    if (copy == nullptr) {
      std::fprintf(stderr,
                   "blitmark: no pictures of frames: no memory for %zu of them (%zu KB) (%s)\n",
                   frames_.size(), frames_.size() * sizeof(Copy) / 1024, std::strerror(ENOMEM));
      // Drops the copies already allocated and the numbers too, so that wanted() is false and
      // finish has nothing to report.
      discard();
      return;
    }
    copies_.emplace_back(copy);
  }
  due_ = display.raster().next_retrace_start(now);
}

Nanoseconds FramePictures::at_retrace(Display& display, Nanoseconds now) noexcept {
  // Also true when nothing is wanted, as both are then 0.
  if (taken_ == frames_.size()) {
    return never;
  }
  const Raster& raster = display.raster();
  if (now < due_) {
    due_ = std::min(due_, raster.next_retrace_start(now));  // the timing may change
    return due_;
  }
  // The retrace starts passed since the last look, each the end of a frame: normally one. Only
  // the last frame's record is still to be had; a wanted frame before it is lost.
  std::uint64_t ended = 0;
  while (due_ <= now) {
    ++ended;
    due_ = raster.retrace_after(due_);
  }
  const FrameRecord& last = display.last_whole_frame(now);
  // The flags of the last whole frame decide for all the retraces passed in this look: when it is
  // left out, counted_ stays as it was, though due_ has moved on.
  if (display.mode_set_since_power_on() && !last.mode_set && !last.retimed) {
    counted_ += ended;
    // With 58 frames counted and 3 ended since, counted_ becomes 61: a wanted frame 60 is passed
    // and its copy reset to null, while a wanted frame 61 equals the count and is copied below.
    while (taken_ < frames_.size() && frames_[taken_] < counted_) {
      copies_[taken_++].reset();
    }
    if (taken_ < frames_.size() && frames_[taken_] == counted_) {
      Copy& copy = *copies_[taken_++];
      copy.timing = raster.timing();
      last.copy_to(copy.frame);
    }
  }
  return taken_ == frames_.size() ? never : due_;
}

void FramePictures::finish() {
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const std::string name = "frame-" + std::to_string(frames_[i]) + ".png";
    // Entries from taken_ on still own a copy, but it was never filled, so this test must come
    // before the one for null.
    if (i >= taken_) {
      std::fprintf(stderr, "blitmark: no picture of frame %llu: the run ended after %llu %s\n",
                   static_cast<unsigned long long>(frames_[i]),
                   static_cast<unsigned long long>(counted_), counted_ == 1 ? "frame" : "frames");
      continue;
    }
    if (copies_[i] == nullptr) {
      std::fprintf(stderr,
                   "blitmark: no picture of frame %llu: the machine did not look at its retrace "
                   "in time\n",
                   static_cast<unsigned long long>(frames_[i]));
      continue;
    }
    const Copy& copy = *copies_[i];
    // Cleared so that an error left by an earlier call is not reported as the cause of this
    // picture's failure.
    errno = 0;
    bool written = false;
    try {
      written = write_png(render_picture(copy.frame, nullptr), name.c_str(), NameGiven::by_program);
      // The state is written only after its picture has been, and a failure of either ends in the
      // message below.
      if (written && vga_state_wanted()) {
        written = write_vga_state(vga_state_path(name),
                                  vga_state_text("frame " + std::to_string(frames_[i]) + " of " +
                                                     program_invocation_short_name,
                                                 copy.frame, copy.timing));
      }
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;  // the picture needs memory that a limit does not leave
      written = false;
    }
    if (!written) {
      // Kept before the calls that build the message, which may change errno.
      const int error = errno;
      std::fprintf(stderr, "blitmark: cannot write the picture %s (%s)\n", name.c_str(),
                   output_error_text(error, name.c_str()));
    }
  }
  discard();
}

// Sets both the list size and taken_ to 0, which is what makes at_retrace answer never and a
// second finish do nothing.
void FramePictures::discard() noexcept {
  frames_.clear();
  copies_.clear();
  taken_ = 0;
  counted_ = 0;
  due_ = 0;
}

}  // namespace sim
