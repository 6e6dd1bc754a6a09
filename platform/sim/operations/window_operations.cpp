// The window operations' out-of-line side: the first powers the machine on, as every platform
// operation does, and what the inline fast paths leave goes to the machine's adapter: the
// general logic, and the accesses beyond 0xA0000-0xAFFFF, in the range the mode decodes.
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
  Machine* const made = detail::the_machine.load(std::memory_order_acquire);
  if (made != nullptr && made->powered_on()) [[likely]] {
    return *made;
  }
  Machine& on = machine();
  cpu::advance(count, 1);
  return on;
}

// The offset from 0xA0000 of an access in the range the adapter decodes; one outside it is
// reported.
std::uint32_t mapped_offset(const VideoWindow& window, platform::FlatAddress address,
                            unsigned size) noexcept {
  const platform::FlatAddress from_base = address - platform::video_window_base;
  if (address < platform::video_window_base || address >= adapter_addresses_end ||
      !window.maps(static_cast<std::uint32_t>(from_base), size)) {
    report_outside_window(address, size);
  }
  return static_cast<std::uint32_t>(from_base);
}

}  // namespace

// An access within 0xA0000-0xAFFFF: in the range the mode decodes when that range starts at
// 0xA0000 (it is 64 KB or more), outside it otherwise.
void window_store_out_of_line(platform::FlatAddress address, std::uint32_t value,
                              unsigned size) noexcept {
  VideoWindow& window = machine_for_access(window_fast_path.store_count).vga.window();
  if (window.mapped().first != 0) [[unlikely]] {
    report_outside_window(address, size);
  }
  window.store_at_base(static_cast<std::uint32_t>(address - platform::video_window_base), value,
                       size);
  cpu::end_access();
}

std::uint32_t window_load_out_of_line(platform::FlatAddress address, unsigned size) noexcept {
  VideoWindow& window = machine_for_access(window_fast_path.load_count).vga.window();
  if (window.mapped().first != 0) [[unlikely]] {
    report_outside_window(address, size);
  }
  const std::uint32_t value =
      window.load_at_base(static_cast<std::uint32_t>(address - platform::video_window_base), size);
  cpu::end_access();
  return value;
}

void window_store_beyond(platform::FlatAddress address, std::uint32_t value,
                         unsigned size) noexcept {
  cpu::begin_access(window_fast_path.store_count);
  VideoWindow& window = machine_for_access(window_fast_path.store_count).vga.window();
  window.store(mapped_offset(window, address, size), value, size);
  cpu::end_access();
}

std::uint32_t window_load_beyond(platform::FlatAddress address, unsigned size) noexcept {
  cpu::begin_access(window_fast_path.load_count);
  VideoWindow& window = machine_for_access(window_fast_path.load_count).vga.window();
  const std::uint32_t value = window.load(mapped_offset(window, address, size), size);
  cpu::end_access();
  return value;
}

void report_outside_window(platform::FlatAddress address, unsigned size) noexcept {
  // The range the mode decodes; before the machine is on, the window at 0xA0000.
  const VideoWindow::Range mapped = machine().vga.window().mapped();
  const platform::FlatAddress first = platform::video_window_base + mapped.first;
  char text[160] = {};
  LineWriter message(text, sizeof text);
  message.text("blitmark: video window access of ")
      .text(size == 1 ? "1 byte" : "4 bytes")
      .text(" at ")
      .hex(address)
      .text(" is outside the window ")
      .hex(first)
      .text("-")
      .hex(first + mapped.size - 1)
      .text("\n");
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
  // The first store in the range the mode decodes, and the end of the last within it. In 64 bits,
  // so that a count past the address space cannot wrap the end back into the window. The first
  // store outside is named: the first whose doubleword reaches past the range's end (which
  // starts there only when the fill starts on the doubleword grid).
  sim::VideoWindow& window = machine.vga.window();
  const std::uint32_t offset = sim::mapped_offset(window, address, 4);
  const sim::VideoWindow::Range mapped = window.mapped();
  const std::uint64_t mapped_end = std::uint64_t{video_window_base} + mapped.first + mapped.size;
  if (std::uint64_t{address} + std::uint64_t{count} * 4 > mapped_end) {
    const std::uint64_t inside = (mapped_end - address) / 4;
    sim::report_outside_window(static_cast<FlatAddress>(address + inside * 4), 4);
  }
  window.fill32(offset, value, count);
}

}  // namespace platform
