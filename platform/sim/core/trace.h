#pragma once

#include <limits.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/core/clock.h"

namespace sim {

// One platform event of the trace; which fields mean something depends on the kind.
struct TraceEvent {
  enum class Kind : std::uint8_t {
    none,
    machine,     // name: the machine profile
    out,         // port, value, bits
    in,          // port, value, bits
    irq_enter,   // line
    irq_return,  // line
    dpmi_get,    // function, vector, selector, entry
    dpmi_set,    // function, vector, selector, entry, result
    dpmi_alias,  // function, selector, result
    bios,        // value = AX
    window,      // stores, loads
    repeat,      // count
    lost,        // count
    time,        // stores: the real time in microseconds since power-on, value: the machine's share
  };

  Kind kind = Kind::none;
  std::uint8_t bits = 0;
  std::uint16_t port = 0;   // port, IRQ line or DPMI function
  std::uint32_t value = 0;  // value, vector or AX
  std::uint16_t selector = 0;
  std::uintptr_t entry = 0;  // handler entry as an offset in the program's image
  std::uint16_t result = 0;
  std::uint64_t stores = 0;  // window stores, or the count of repeat and lost
  std::uint64_t loads = 0;
  std::int64_t time_us = 0;
  const char* name = nullptr;  // a text of static storage

  bool same_as(const TraceEvent& other) const noexcept;
};

// Formats one event as its line, without the newline; returns the length. `line` holds at least
// trace_line_capacity characters.
inline constexpr std::size_t trace_line_capacity = 160;
std::size_t format_trace_line(const TraceEvent& event, char* line) noexcept;

// The trace: events are recorded into a buffer made in advance, by the main line and by
// interrupt handlers alike (record is async-signal-safe), and written out by the main line
// alone. A run of identical events is one line and a `repeat` line; events that find the buffer
// full are counted and said as a `lost` line.
class Trace {
 public:
  // Events in each half of the double buffer: a frame of the frame timer is some 70, and the
  // main line may make no port access for seconds while a kernel runs.
  static constexpr std::size_t capacity = 32768;

  bool enabled() const noexcept { return sink_ != Sink::none; }

  // Opens the file that BLITMARK_TRACE names, a FIFO without waiting for its reader, the
  // program's own standard output or error after what is there (see open_output_file); a file
  // that cannot be opened, or later written, is said once on standard error with the reason, and
  // the machine runs on untraced.
  void open_file(const char* path);
  // For tests: lines are kept in memory and taken with take_lines.
  void capture();
  // Writes out what is buffered and stops tracing.
  void close();

  void record(TraceEvent event) noexcept;

  // True when the buffer is more than half full: the main line should write it out soon.
  bool wants_flush() const noexcept { return enabled() && used_[active_] > capacity / 2; }

  // Main line only, never from an interrupt handler.
  void flush();

  std::string take_lines();

 private:
  enum class Sink : std::uint8_t { none, file, memory };

  void append(const TraceEvent& event) noexcept;
  void end_repeat() noexcept;
  void write_out(const char* text, std::size_t length);
  void say_write_error(int error) const;

  Sink sink_ = Sink::none;
  int fd_ = -1;
  char path_[PATH_MAX] = {};  // kept without allocation: a run short of memory still says it
  bool write_failed_ = false;
  TraceEvent buffers_[2][capacity] = {};
  std::size_t used_[2] = {0, 0};
  int active_ = 0;
  TraceEvent last_{};
  std::uint64_t repeats_ = 0;
  std::int64_t last_repeat_us_ = 0;
  std::uint64_t lost_ = 0;
  std::string captured_;
};

}  // namespace sim
