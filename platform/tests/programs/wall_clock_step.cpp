// A library that a test preloads into a program (LD_PRELOAD) to step the wall clock under it: once
// the file that WALL_CLOCK_STEP_WHEN names exists, every read of the wall clock (clock_gettime of
// CLOCK_REALTIME, gettimeofday, time) is WALL_CLOCK_STEP_SECONDS off the kernel's, as if the clock
// had been stepped between the program's read and the kernel's wait on it. A wait until a time
// read from the wall clock then waits that much too long or ends at once; the monotonic clock is
// left alone.
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

// Looked up at load, before any signal handler of the program's can read a clock, or at the first
// read when another library's initialisation reads one first.
ClockGettime real_clock_gettime = nullptr;

[[gnu::constructor]] void look_up_the_real_clock() {
  if (real_clock_gettime == nullptr) {
    real_clock_gettime = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
  }
}

// The step in seconds once it has been asked for, else 0.
long step_seconds() {
  const char* when = std::getenv("WALL_CLOCK_STEP_WHEN");
  const char* seconds = std::getenv("WALL_CLOCK_STEP_SECONDS");
  if (when == nullptr || seconds == nullptr || access(when, F_OK) != 0) {
    return 0;
  }
  return std::atol(seconds);
}

bool is_wall_clock(clockid_t clock) {
  return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec* time) {
  look_up_the_real_clock();
  const int result = real_clock_gettime(clock, time);
  if (result == 0 && is_wall_clock(clock)) {
    time->tv_sec += step_seconds();
  }
  return result;
}

int gettimeofday(timeval* time, void*) {
  timespec now{};
  const int result = clock_gettime(CLOCK_REALTIME, &now);
  if (result == 0) {
    time->tv_sec = now.tv_sec;
    time->tv_usec = now.tv_nsec / 1000;
  }
  return result;
}

time_t time(time_t* out) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (out != nullptr) {
    *out = now.tv_sec;
  }
  return now.tv_sec;
}

}  // extern "C"
