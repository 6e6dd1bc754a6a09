#include "measurement.h"

#include <cstdint>

#include "library/driver_activation.h"
#include "library/exit_paths.h"
#include "library/frame_timer.h"
#include "options.h"
#include "platform/video_bios.h"
#include "platform/video_window.h"

namespace {

constexpr std::uint8_t mode_13h = 0x13;
constexpr std::uint32_t pass_count = 1024;
constexpr std::uint32_t stores_per_pass = 16384;  // the whole 64 KB window
constexpr std::uint32_t loads_per_pass = 4096;    // its first 16 KB

}  // namespace

void set_mode_13h() {
  platform::bios_set_video_mode(mode_13h);
}

// The two kernels are the measured code: one aligned 32-bit access per iteration, in ascending
// order, in a plain counted loop. Two things hold the compiler to that pattern: every access is a
// window operation, which the platform makes a volatile access to the adapter fenced against the
// interrupt handlers (so accesses cannot be merged, widened, reordered or dropped, and an unused
// load is still made), and `#pragma GCC unroll 1` keeps each loop one access per iteration.
// Each kernel starts on a 64-byte boundary: a loop this short can cost up to twice as much when
// it lies across the processor's instruction fetch blocks, so that its figure would otherwise
// depend on where the linker happens to place it.

[[gnu::aligned(64)]] void write_video_memory() {
  std::uint32_t passes = pass_count;
  do {
    platform::FlatAddress address = platform::video_window_base;
    std::uint32_t accesses = stores_per_pass;
#pragma GCC unroll 1
    do {
      platform::window_store32(address, 0);
      address += 4;
    } while (--accesses != 0);
  } while (--passes != 0);
}

[[gnu::aligned(64)]] void read_video_memory() {
  std::uint32_t passes = pass_count;
  do {
    platform::FlatAddress address = platform::video_window_base;
    std::uint32_t accesses = loads_per_pass;
#pragma GCC unroll 1
    do {
      static_cast<void>(platform::window_load32(address));
      address += 4;
    } while (--accesses != 0);
  } while (--passes != 0);
}

void perform_measurement_run() {
  start_drivers();
  create_code_alias();
  set_mode_13h();

  wait_frames(1);
  reset_frame_count();
  write_video_memory();
  write_frames = get_frame_count();

  wait_frames(1);
  reset_frame_count();
  read_video_memory();
  read_frames = get_frame_count();

  end_drivers();
  enter_text_mode();
}
