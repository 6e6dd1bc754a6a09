// What a read of the machine's time costs the host, beside the host's clocks it is made from,
// measured side by side in this one run. The bus's wait for an access to end is a loop of such
// reads, and the raster's polling loops read it at every port access.
//
//   clock_benchmark [reads per figure, default 20000000]

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "sim/core/clock.h"
#include "sim/testing/testing.h"

namespace {

using sim::Nanoseconds;

Nanoseconds host_clock(clockid_t id) {
  timespec now{};
  clock_gettime(id, &now);
  return Nanoseconds{now.tv_sec} * sim::nanoseconds_per_second + now.tv_nsec;
}

// Nanoseconds of the host's clock per call of `read`, over `count` calls whose results all count.
template <typename Read>
double per_read(long count, Read read) {
  Nanoseconds sum = 0;
  const Nanoseconds start = host_clock(CLOCK_MONOTONIC);
  for (long i = 0; i < count; ++i) {
    sum += read();
  }
  const Nanoseconds elapsed = host_clock(CLOCK_MONOTONIC) - start;
  if (sum == 42) {
    std::puts("");  // keeps the reads from being optimised away
  }
  return double(elapsed) / double(count);
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 20'000'000;
  sim::testing::power_on({.clock = sim::testing::Clock::real});
  const double monotonic = per_read(count, [] { return host_clock(CLOCK_MONOTONIC); });
  const double thread_cpu =
      per_read(count / 10, [] { return host_clock(CLOCK_THREAD_CPUTIME_ID); });
  const double machine = per_read(count, [] { return sim::machine_time(); });
  std::printf("read                              ns/read\n");
  std::printf("CLOCK_MONOTONIC                   %7.1f\n", monotonic);
  std::printf("CLOCK_THREAD_CPUTIME_ID           %7.1f\n", thread_cpu);
  std::printf("machine_time(), real time         %7.1f\n", machine);
  sim::testing::power_on();
  return 0;
}
