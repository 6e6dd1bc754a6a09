// The video window's side in the adapter: the sequencer's and graphics controller's logic byte by
// byte, the accesses on a bus with a cost, the block fill and the choice of paths.

#include "sim/vga/video_window.h"

#include <algorithm>

#include "sim/core/bus.h"

namespace sim {
namespace {

// On a bus with a cost, the inline path that adds it; the rest out of line.
WindowPath timed_path(WindowPath path) noexcept {
  switch (path) {
    case WindowPath::chain4:
      return WindowPath::chain4_timed;
    case WindowPath::planar:
      return WindowPath::planar_timed;
    default:
      return WindowPath::out_of_line;
  }
}

}  // namespace

void VideoWindow::choose_paths(WindowPath store, WindowPath load, bool decoded,
                               unsigned read_plane) noexcept {
  mode_store_path_ = store;
  mode_load_path_ = load;
  window_paths::set_paths(timed_ ? timed_path(store) : store, timed_ ? timed_path(load) : load);
  fast_->read_plane_shift = static_cast<std::uint8_t>(8 * read_plane);
  decoded_ = decoded;
}

void VideoWindow::power_on() noexcept {
  const MachineProfile& profile = bus_->profile();
  timed_ = profile.window_timed();
  fast_->store32_ns = profile.window_store32_ns;
  fast_->load32_ns = profile.window_load32_ns;
  fast_->store8_ns = profile.window_store8_ns;
  fast_->load8_ns = profile.window_load8_ns;
  fast_->latches = 0;
  // The counts start again (the program's first window access, which powers the machine on,
  // counts itself again in them).
  fast_->store_count = 0;
  fast_->load_count = 0;
}

void VideoWindow::timed_store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept {
  const MachineProfile& profile = bus_->profile();
  if (size == 4) {
    if (!window_paths::put32(memory_.bytes(), mode_store_path_, offset, value)) {
      general_store(offset, value, 4);
    }
    bus_->occupy(profile.window_store32_ns);
  } else {
    if (!window_paths::put8(memory_.bytes(), mode_store_path_, offset,
                            static_cast<std::uint8_t>(value))) {
      general_store(offset, value, 1);
    }
    bus_->occupy(profile.window_store8_ns);
  }
}

std::uint32_t VideoWindow::timed_load(std::uint32_t offset, unsigned size) noexcept {
  const MachineProfile& profile = bus_->profile();
  if (size == 4) {
    std::uint32_t value = 0;
    if (!window_paths::get32(*fast_, memory_.bytes(), mode_load_path_, offset, value)) {
      value = general_load(offset, 4);
    }
    bus_->occupy(profile.window_load32_ns);
    return value;
  }
  std::uint8_t value = 0;
  if (!window_paths::get8(*fast_, memory_.bytes(), mode_load_path_, offset, value)) {
    value = static_cast<std::uint8_t>(general_load(offset, 1));
  }
  bus_->occupy(profile.window_load8_ns);
  return value;
}

void VideoWindow::store_bytes(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept {
  for (unsigned i = 0; i < size; ++i) {
    store(mapped_.first + offset + i, value >> (8 * i) & 0xFFu, 1);
  }
}

std::uint32_t VideoWindow::load_bytes(std::uint32_t offset, unsigned size) noexcept {
  std::uint32_t value = 0;
  for (unsigned i = 0; i < size; ++i) {
    value |= load(mapped_.first + offset + i, 1) << (8 * i);
  }
  return value;
}

void VideoWindow::general_store(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept {
  if (!decoded_) {
    return;
  }
  const std::uint32_t latches = fast_->latches;
  if (size == 4 && logic_.stores_in_a_row()) {
    logic_.store_in_a_row(memory_.bytes() + 4 * offset, value, latches);
    return;
  }
  for (unsigned i = 0; i < size; ++i, value >>= 8) {
    const std::uint32_t at = offset + i;
    const std::uint32_t planes = logic_.stored_planes(at);
    const std::uint32_t plane_offset = logic_.store_offset(at);
    const std::uint32_t data = logic_.stored(static_cast<std::uint8_t>(value), latches);
    memory_.set_planes_at(plane_offset,
                          (data & planes) | (memory_.planes_at(plane_offset) & ~planes));
  }
}

std::uint32_t VideoWindow::general_load(std::uint32_t offset, unsigned size) noexcept {
  if (!decoded_) {
    return size == 1 ? 0xFFu : 0xFFFFFFFFu;
  }
  if (size == 4 && logic_.compares_in_a_row()) {
    fast_->latches = memory_.planes_at(offset + 3);
    return logic_.compared_in_a_row(memory_.bytes() + 4 * offset);
  }
  std::uint32_t value = 0;
  std::uint32_t latches = 0;
  for (unsigned i = 0; i < size; ++i) {
    // Every byte read loads the latches with the four planes at its offset.
    const std::uint32_t at = offset + i;
    latches = memory_.planes_at(logic_.load_offset(at));
    value |= std::uint32_t{logic_.loaded(at, latches)} << (8 * i);
  }
  fast_->latches = latches;
  return value;
}

void VideoWindow::fill32(std::uint32_t offset, std::uint32_t value, std::uint32_t count) noexcept {
  // Like REP STOSD, the fill can be interrupted between its stores; it lets a held request in
  // after every run of this many.
  constexpr std::uint32_t stores_per_run = 256;
  while (count > 0) {
    const std::uint32_t run = std::min(count, stores_per_run);
    cpu::begin_access(fast_->store_count, run);
    for (std::uint32_t i = 0; i < run; ++i, offset += 4) {
      // The fast paths serve the window at 0xA0000 alone, as the inline accesses take them.
      if (offset > platform::video_window_size - 4 ||
          !window_paths::put32(memory_.bytes(), timed_ ? WindowPath::out_of_line : mode_store_path_,
                               offset, value)) {
        store(offset, value, 4);
      }
    }
    cpu::end_access();
    count -= run;
  }
}

}  // namespace sim
