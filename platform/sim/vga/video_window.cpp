// The video window's rare paths: the sequencer's and graphics controller's logic byte by byte,
// the block fill, the choice of paths, and the report of an access outside the window.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform_implementation/video_window.h"
#include "sim/bus.h"
#include "sim/line_writer.h"
#include "sim/vga/graphics_controller.h"
#include "sim/vga/sequencer.h"

namespace sim {
namespace {

// Odd/even addressing: even addresses reach planes 0 and 2, odd ones planes 1 and 3.
constexpr unsigned even_planes = 0x05;
constexpr unsigned odd_planes = 0x0A;

}  // namespace

void VideoWindow::choose_paths(Path store, Path load, bool decoded, unsigned read_plane) noexcept {
  mode_store_path_ = store;
  mode_load_path_ = load;
  store_path_ = timed() ? Path::timed : store;
  load_path_ = timed() ? Path::timed : load;
  decoded_ = decoded;
  read_plane_shift_ = static_cast<std::uint8_t>(8 * read_plane);
}

void VideoWindow::power_on(const Costs& costs) noexcept {
  costs_ = costs;
  latches_ = 0;
  store_sequence_ = 0;
  load_sequence_ = 0;
}

void VideoWindow::slow_store(Path path, std::uint32_t offset, std::uint32_t value,
                             unsigned size) noexcept {
  if (path != Path::timed) {
    general_store(offset, value, size);
    return;
  }
  if (size == 4) {
    put32(mode_store_path_, offset, value);
    bus_->occupy(costs_.store32_ns);
  } else {
    put8(mode_store_path_, offset, static_cast<std::uint8_t>(value));
    bus_->occupy(costs_.store8_ns);
  }
}

std::uint32_t VideoWindow::slow_load(Path path, std::uint32_t offset, unsigned size) noexcept {
  if (path != Path::timed) {
    return general_load(offset, size);
  }
  if (size == 4) {
    const std::uint32_t value = get32(mode_load_path_, offset);
    bus_->occupy(costs_.load32_ns);
    return value;
  }
  const std::uint8_t value = get8(mode_load_path_, offset);
  bus_->occupy(costs_.load8_ns);
  return value;
}

void VideoWindow::general_store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept {
  if (!decoded_)
    return;
  // The registers stay as they are through one access: read once, not after every plane store.
  const unsigned write_planes = sequencer_->write_planes();
  const bool chain4 = sequencer_->chain4();
  const bool odd_even = !sequencer_->odd_even_disabled();
  for (unsigned i = 0; i < size; ++i) {
    // The sequencer chooses the planes and the offset a byte reaches: chain-4 by the address's
    // two low bits, odd/even by its lowest, otherwise the Map Mask at the address itself.
    std::uint32_t byte_offset = offset + i;
    unsigned planes = write_planes;
    if (chain4) {
      planes &= 1u << (byte_offset & 3);
      byte_offset &= ~3u;
    } else if (odd_even) {
      planes &= (byte_offset & 1) != 0 ? odd_planes : even_planes;
      byte_offset &= ~1u;
    }
    if (planes == 0)
      continue;
    const std::uint32_t enabled = VideoMemory::plane_bytes(planes);
    const std::uint32_t data =
        graphics_->written_planes(static_cast<std::uint8_t>(value >> (8 * i)), latches_);
    memory_.set_planes_at(byte_offset, (data & enabled) | (memory_.planes_at(byte_offset) & ~enabled));
  }
}

std::uint32_t VideoWindow::general_load(std::uint32_t offset, unsigned size) noexcept {
  if (!decoded_)
    return size == 1 ? 0xFFu : 0xFFFFFFFFu;
  std::uint32_t value = 0;
  const unsigned read_plane = graphics_->read_plane();
  const bool chain4 = sequencer_->chain4();
  const bool odd_even = graphics_->odd_even_reads();
  for (unsigned i = 0; i < size; ++i) {
    // Every byte read loads the latches with the four planes at its offset.
    std::uint32_t byte_offset = offset + i;
    unsigned plane = read_plane;
    if (chain4) {
      plane = byte_offset & 3;
      byte_offset &= ~3u;
    } else if (odd_even) {
      plane = (plane & 2u) | (byte_offset & 1u);
      byte_offset &= ~1u;
    }
    latches_ = memory_.planes_at(byte_offset);
    value |= std::uint32_t{graphics_->read_result(latches_, plane)} << (8 * i);
  }
  return value;
}

void VideoWindow::fill32(std::uint32_t offset, std::uint32_t value, std::uint32_t count) noexcept {
  // Like REP STOSD, the fill can be interrupted between its stores; it lets a held request in
  // after every run of this many.
  constexpr std::uint32_t stores_per_run = 256;
  while (count > 0) {
    const std::uint32_t run = std::min(count, stores_per_run);
    cpu::begin_instruction(store_sequence_);
    for (std::uint32_t i = 0; i < run; ++i, offset += 4) put32(store_path_, offset, value);
    cpu::end_instruction(store_sequence_, run);
    count -= run;
  }
}

namespace window_operations {

void report_outside_window(platform::FlatAddress address, unsigned size) noexcept {
  char text[160] = {};
  LineWriter message(text, sizeof text);
  message.text("blitmark: video window access of ")
      .text(size == 1 ? "1 byte" : "4 bytes")
      .text(" at ")
      .hex(address)
      .text(" is outside the window 0xa0000-0xaffff\n");
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, message.length());
  std::abort();
}

}  // namespace window_operations
}  // namespace sim

namespace platform {

void window_fill32(FlatAddress address, std::uint32_t value, std::uint32_t count) {
  if (count == 0)
    return;
  const FlatAddress end = address + FlatAddress{count} * 4;
  if (address < video_window_base || end > video_window_base + video_window_size) {
    sim::window_operations::report_outside_window(address < video_window_base ? address : end - 4,
                                                  4);
  }
  sim::video_window.fill32(static_cast<std::uint32_t>(address - video_window_base), value, count);
}

}  // namespace platform
