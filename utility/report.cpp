#include "report.h"

#include <cstdint>
#include <cstdio>

#include "options.h"

namespace {

// The frame rate is taken as 70 frames a second, not measured.
constexpr double frames_per_second = 70.0;
constexpr double kilobyte_scale = 1024.0;
// One 1024th: each pass of the kernels is one chunk, 16 KB read or 64 KB written.
constexpr double frames_per_chunk_factor = 0.0009765625;

struct Pass {
  double bytes_moved;
  std::int32_t bytes_dividend;
  double per_access_factor;  // one over the number of doubleword accesses
};

// clang-format off
constexpr Pass read_pass  = {16777216.0, 0x1000000, 2.384185791015625e-07};    // 1024 x 4096
constexpr Pass write_pass = {67108864.0, 0x4000000, 5.9604644775390625e-08};   // 1024 x 16384
// clang-format on

struct Figures {
  double seconds = 0.0;
  double megabytes_per_second = 0.0;
  double kilobytes_per_frame = 0.0;
  double frames_per_chunk = 0.0;
  double clocks_per_access = 0.0;
};

// The counts come from the options (at most four characters: -999 to 9999) or from the 16-bit
// frame counter (0 to 65535), and the clock from at most three characters (-99 to 999), so the
// 32-bit products frames x 1024 and MHz x 1000000 cannot overflow.
Figures compute_figures(const Pass& pass, std::int32_t frames) {
  Figures figures;
  figures.seconds = frames / frames_per_second;
  figures.megabytes_per_second =
      pass.bytes_moved / (figures.seconds * kilobyte_scale * kilobyte_scale);
  // An integer quotient, truncated toward zero: its two decimals are always zero.
  figures.kilobytes_per_frame = static_cast<double>(pass.bytes_dividend / (frames * 1024));
  figures.frames_per_chunk = frames * frames_per_chunk_factor;
  const std::int32_t clock_hz = cpu_speed_mhz * 1000000;
  figures.clocks_per_access = clock_hz * figures.seconds * pass.per_access_factor;
  return figures;
}

void print_timing(std::int32_t frames, const Figures& figures) {
  std::printf("Timing results: %i frames, %2.2f seconds\n\n", frames, figures.seconds);
  std::printf("Megabytes per second    : %8.2f\n", figures.megabytes_per_second);
  std::printf("Kilobytes per frame     : %8.2f\n", figures.kilobytes_per_frame);
}

}  // namespace

void report_read_results() {
  if (read_frames == 0) {
    return;
  }
  const Figures figures = compute_figures(read_pass, read_frames);
  std::fputs("1024 x 4096 doublewords = 16 megabytes were read from video memory\n\n", stdout);
  print_timing(read_frames, figures);
  std::printf("Frames per 16 kilobytes : %8.2f\n", figures.frames_per_chunk);
  std::printf("CPU clocks per read     : %8.2f\n\n", figures.clocks_per_access);
}

void report_write_results() {
  if (write_frames == 0) {
    return;
  }
  const Figures figures = compute_figures(write_pass, write_frames);
  std::fputs("1024 x 16384 doublewords = 64 megabytes were written to video memory\n\n", stdout);
  print_timing(write_frames, figures);
  std::printf("Frames per 64 kilobytes : %8.2f\n", figures.frames_per_chunk);
  std::printf("CPU clocks per write    : %8.2f\n\n", figures.clocks_per_access);
}
