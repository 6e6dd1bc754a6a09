// The window operations' out-of-line side: the first powers the machine on, as every platform
// operation does, and what the inline fast paths leave goes to the machine's adapter.
#include <unistd.h>

#include <cstdlib>

#include "platform/video_window.h"
#include "sim/host/line_writer.h"
#include "sim/the_machine.h"

namespace sim {

namespace {

// The machine, for an access that counted itself in `count` as it began: the program's first
// powers the machine on, which starts the counts again, and is counted again in them.
Machine& machine_for_access(cpu::InstructionSequence& count) noexcept {
  const Machine* const made = detail::the_machine.load(std::memory_order_acquire);
  const bool powering_on = made == nullptr || !made->powered_on();
  Machine& on = machine();
  if (powering_on) {
    cpu::advance(count, 1);
  }
  return on;
}

}  // namespace

void window_store_out_of_line(std::uint32_t offset, std::uint32_t value, unsigned size) noexcept {
  machine_for_access(window_fast_path.store_count).vga.window().store(offset, value, size);
}

std::uint32_t window_load_out_of_line(std::uint32_t offset, unsigned size) noexcept {
  return machine_for_access(window_fast_path.load_count).vga.window().load(offset, size);
}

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

}  // namespace sim

namespace platform {

void window_fill32(FlatAddress address, std::uint32_t value, std::uint32_t count) {
  sim::Machine& machine = sim::machine();
  if (count == 0) {
    return;
  }
  // In 64 bits, so that a count past the address space cannot wrap the end back into the window.
  const std::uint64_t window_end = std::uint64_t{video_window_base} + video_window_size;
  const std::uint64_t end = std::uint64_t{address} + std::uint64_t{count} * 4;
  if (address < video_window_base || end > window_end) {
    // The first store outside: the first of all below the window, above it the first whose
    // doubleword reaches past the window's end (which starts there only when the fill starts on
    // the doubleword grid).
    const std::uint64_t inside = address < window_end ? (window_end - address) / 4 : 0;
    sim::report_outside_window(
        address < video_window_base ? address : static_cast<FlatAddress>(address + inside * 4), 4);
  }
  machine.vga.window().fill32(static_cast<std::uint32_t>(address - video_window_base), value,
                              count);
}

}  // namespace platform
