#include "library/frame_timer.h"

#include "interrupt_controller_ports.h"
#include "platform/dpmi.h"
#include "platform/interrupt_flag.h"
#include "platform/ports.h"
#include "vga_registers.h"

namespace {

constexpr std::uint8_t timer_vector = 8;

constexpr std::uint16_t pit_channel0_port = 0x40;
constexpr std::uint16_t pit_control_port = 0x43;
// Channel 0, low byte then high byte, mode 2 (rate generator), binary counting.
constexpr std::uint8_t pit_channel0_mode2 = 0x34;
// 16345 input clocks, 13.699 ms: a little shorter than any frame of a display below 73 Hz, so
// the tick always comes just before the retrace it marks.
constexpr std::uint16_t frame_period_count = 0x3FD9;
// 0 stands for 65536, the BIOS's own rate of 18.2065 ticks a second.
constexpr std::uint16_t standard_period_count = 0;

bool in_vertical_retrace() {
  return (platform::in_byte(vga::input_status_1_port) & vga::vertical_retrace_bit) != 0;
}

void start_channel0(std::uint16_t count) {
  platform::out_byte(pit_control_port, pit_channel0_mode2);
  platform::out_byte(pit_channel0_port, static_cast<std::uint8_t>(count & 0xFF));
  platform::out_byte(pit_channel0_port, static_cast<std::uint8_t>(count >> 8));
}

// The handler is the counters' only incrementer and cannot be interrupted, so a plain load and
// store is a whole increment; a locked read-modify-write would only cost time on every tick.
void increment(std::atomic<std::uint32_t>& counter) {
  counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

std::atomic<std::uint32_t> tick_count{0};
std::atomic<std::uint32_t> frame_count{0};
platform::HandlerAddress saved_timer_vector{};

void frame_timer_handler() {
  increment(tick_count);
  increment(frame_count);
  // The tick comes shortly before the retrace; holding until it begins and restarting the
  // timer there makes every tick mark the start of one displayed frame, with no drift.
  while (!in_vertical_retrace()) {
  }
  start_channel0(frame_period_count);
  pic::end_of_interrupt();
}

void install_frame_timer() {
  const platform::HandlerAddress own{platform::program_code_selector(), &frame_timer_handler};
  const platform::HandlerAddress current = platform::dpmi_get_protected_mode_vector(timer_vector);
  // saved_timer_vector holds one installation: a second one must not save our own handler over
  // the system's.
  if (current != own) {
    saved_timer_vector = current;
    platform::dpmi_set_protected_mode_vector(timer_vector, own);
  }
  // Start the first period at the beginning of a retrace, not part-way through one.
  while (in_vertical_retrace()) {
  }
  while (!in_vertical_retrace()) {
  }
  start_channel0(frame_period_count);
}

void remove_frame_timer() {
  platform::dpmi_set_protected_mode_vector(timer_vector, saved_timer_vector);
  start_channel0(standard_period_count);
}

// The waits halt the processor until the next interrupt, as a PC's idle loop does: nothing but a
// handler can change what they wait for.
void wait_frames(std::uint32_t n) {
  const std::uint32_t ticks_before_clearing = n == 0 ? 0 : n - 1;
  while (ticks_before_clearing > tick_count.load(std::memory_order_relaxed)) {
    platform::wait_for_interrupt();
  }
  tick_count.store(0, std::memory_order_relaxed);
  while (tick_count.load(std::memory_order_relaxed) == 0) {
    platform::wait_for_interrupt();
  }
  tick_count.store(0, std::memory_order_relaxed);
}

std::uint16_t get_frame_count() {
  return static_cast<std::uint16_t>(frame_count.load(std::memory_order_relaxed));
}

void reset_frame_count() {
  frame_count.store(0, std::memory_order_relaxed);
}
