// The window operations' rare paths: the graphics controller's logic byte by byte, the block
// fill, and the report of an access outside the window.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/video_window.h"
#include "sim/clock.h"
#include "sim/cpu.h"
#include "sim/vga/vga.h"

namespace platform::window_access {

namespace {

// Formats without stdio, so that the report works even from an interrupt handler.
struct Message {
  char text[160] = {};
  std::size_t length = 0;

  void add(const char* part) {
    while (*part != '\0' && length < sizeof text) text[length++] = *part++;
  }
  void add_hex(std::uint64_t value) {
    char digits[17] = {};
    int count = 0;
    do {
      digits[count++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    add("0x");
    while (count > 0 && length < sizeof text) text[length++] = digits[--count];
  }
};

}  // namespace

void report_outside_window(FlatAddress address, unsigned size) noexcept {
  Message message;
  message.add("blitmark: video window access of ");
  message.add(size == 1 ? "1 byte" : "4 bytes");
  message.add(" at ");
  message.add_hex(address);
  message.add(" is outside the window 0xa0000-0xaffff\n");
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.text, message.length);
  std::abort();
}

void serve_held_requests() noexcept {
  state.request_held = 0;
  sim::cpu::serve_held_requests();
}

namespace {

// On the stepped clock a window access may be given a cost; an interrupt that comes due meanwhile
// is served at the access's end, as after a port access.
void charge_stepped_access() noexcept {
  const sim::Nanoseconds cost = sim::vga().stepped_access_cost();
  if (cost == 0 || !sim::clock::stepped()) {
    return;
  }
  sim::clock::advance(cost);
  sim::cpu::request_held = 1;
  state.request_held = 1;
}

}  // namespace

void general_store8(std::uint32_t offset, std::uint8_t value) noexcept {
  sim::vga().store(offset, value, 1);
  charge_stepped_access();
}

void general_store32(std::uint32_t offset, std::uint32_t value) noexcept {
  sim::vga().store(offset, value, 4);
  charge_stepped_access();
}

std::uint8_t general_load8(std::uint32_t offset) noexcept {
  charge_stepped_access();
  return static_cast<std::uint8_t>(sim::vga().load(offset, 1));
}

std::uint32_t general_load32(std::uint32_t offset) noexcept {
  charge_stepped_access();
  return sim::vga().load(offset, 4);
}

}  // namespace platform::window_access

namespace platform {

void window_fill32(FlatAddress address, std::uint32_t value, std::uint32_t count) {
  using namespace window_access;
  if (count == 0)
    return;
  const FlatAddress end = address + FlatAddress{count} * 4;
  if (address < video_window_base || end > video_window_base + video_window_size) {
    report_outside_window(address < video_window_base ? address : end - 4, 4);
  }
  // Like REP STOSD, the fill can be interrupted between its stores; it lets a held request in
  // after every run of this many.
  constexpr std::uint32_t stores_per_run = 256;
  std::uint32_t offset = static_cast<std::uint32_t>(address - video_window_base);
  while (count > 0) {
    const std::uint32_t run = std::min(count, stores_per_run);
    begin_access(state.store_sequence);
    const std::uint32_t run_end = offset + 4 * run;
    if (state.store_path == Path::chain4 && (offset & 3) == 0) {
      for (; offset < run_end; offset += 4) store_word(planes + 4 * offset, value);
    } else if (state.store_path == Path::planar) {
      for (; offset < run_end; offset += 4) store_all_planes(planes + 4 * offset, value);
    } else if (state.store_path == Path::not_decoded) {
      offset = run_end;
    } else {
      for (; offset < run_end; offset += 4) general_store32(offset, value);
    }
    end_access(state.store_sequence, run);
    count -= run;
  }
}

}  // namespace platform
