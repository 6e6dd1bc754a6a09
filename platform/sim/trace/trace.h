#pragma once

#include <limits.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "sim/core/clock.h"
#include "sim/core/cpu.h"

namespace sim {

// One platform event of the trace: its kind, the machine time it happened at, and the fields of
// its kind.
struct TraceEvent {
  enum class Kind : std::uint8_t {
    none,
    machine,     // Profile
    out,         // PortAccess
    in,          // PortAccess
    irq_enter,   // Irq
    irq_return,  // Irq
    dpmi_get,    // DpmiVector
    dpmi_set,    // DpmiVector, with its result
    dpmi_alias,  // DpmiAlias
    bios,        // BiosCall
    window,      // WindowAccesses
    repeat,      // Count: of the same event again
    lost,        // Count: of the events that found the buffer full
    time,        // RealTime
    halt,        // none: the main line waits for an interrupt (wait_for_interrupt)
    spin,        // none: the main line was found in a loop of its own, and the machine moved on
  };

  struct Profile {
    const char* name = nullptr;  // a text of static storage
    friend bool operator==(const Profile&, const Profile&) = default;
  };
  struct PortAccess {
    std::uint16_t port = 0;
    std::uint32_t value = 0;
    std::uint8_t bits = 0;
    friend bool operator==(const PortAccess&, const PortAccess&) = default;
  };
  struct Irq {
    std::uint8_t line = 0;
    friend bool operator==(const Irq&, const Irq&) = default;
  };
  struct DpmiVector {
    std::uint16_t function = 0;
    std::uint8_t vector = 0;
    std::uint16_t selector = 0;
    std::uintptr_t entry = 0;  // the handler's entry as an offset in the program's image
    std::uint16_t result = 0;
    friend bool operator==(const DpmiVector&, const DpmiVector&) = default;
  };
  struct DpmiAlias {
    std::uint16_t function = 0;
    std::uint16_t selector = 0;
    std::uint16_t result = 0;
    friend bool operator==(const DpmiAlias&, const DpmiAlias&) = default;
  };
  struct BiosCall {
    std::uint16_t ax = 0;
    friend bool operator==(const BiosCall&, const BiosCall&) = default;
  };
  struct WindowAccesses {
    std::uint64_t stores = 0;
    std::uint64_t loads = 0;
    friend bool operator==(const WindowAccesses&, const WindowAccesses&) = default;
  };
  struct Count {
    std::uint64_t count = 0;
    friend bool operator==(const Count&, const Count&) = default;
  };
  struct RealTime {
    std::int64_t real_us = 0;         // the host's time since power-on
    std::uint32_t share_percent = 0;  // the machine's share of it
    friend bool operator==(const RealTime&, const RealTime&) = default;
  };
  using Fields = std::variant<std::monostate, Profile, PortAccess, Irq, DpmiVector, DpmiAlias,
                              BiosCall, WindowAccesses, Count, RealTime>;

  Kind kind = Kind::none;
  std::int64_t time_us = 0;
  Fields fields = {};

  // The fields of the event's kind; those of no value for an event made with another kind's.
  template <typename KindFields>
  const KindFields& as() const noexcept {
    static constexpr KindFields none{};
    const KindFields* const held = std::get_if<KindFields>(&fields);
    return held != nullptr ? *held : none;
  }

  // The same event again, but for its time.
  bool same_as(const TraceEvent& other) const noexcept {
    return kind == other.kind && fields == other.fields;
  }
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

  // Its lines carry the `clock`'s time; the write-out marks an instruction of `processor`, whose
  // doorbell `attention` the trace rings when the main line is to write it out.
  constexpr Trace(const Clock& clock, Processor& processor, cpu::Doorbell& attention) noexcept
      : clock_(clock), processor_(processor), attention_(attention) {}
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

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

  // The event at the clock's time. When the buffer is more than half full, the main line is
  // asked to write it out at the end of an instruction. Tested here, so that an untraced run
  // does not even make the event of every access.
  void record(const TraceEvent& event) noexcept {
    if (enabled()) [[unlikely]] {
      add(event);
    }
  }

  // True when the buffer is more than half full: the main line should write it out soon.
  bool wants_flush() const noexcept { return enabled() && used_[active_] > capacity / 2; }

  // Main line only, never from an interrupt handler.
  void flush();

  // For tests, which alone capture: the lines captured so far, the buffer written out first.
  std::string take_lines() {
    flush();
    std::string lines;
    lines.swap(captured_);
    return lines;
  }

 private:
  enum class Sink : std::uint8_t { none, file, memory };

  void add(TraceEvent event) noexcept;
  void append(const TraceEvent& event) noexcept;
  void end_repeat() noexcept;
  void write_out(const char* text, std::size_t length);
  void say_write_error(int error) const;

  const Clock& clock_;
  Processor& processor_;
  cpu::Doorbell& attention_;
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
