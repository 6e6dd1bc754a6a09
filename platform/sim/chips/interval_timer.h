#pragma once

#include <cstdint>
#include <limits>

#include "sim/core/clock.h"

namespace sim {

// Channel 0 of the Intel 8254 programmable interval timer, whose output drives IRQ 0. Port 0x40
// is its count, port 0x43 the control word register. Time is the machine's clock; the counter
// itself is not stepped: its state at any instant is computed from the instant the count was
// loaded, so tick n of a period of N input clocks falls exactly at load + n * N / 1,193,182 s.
class IntervalTimer {
 public:
  static constexpr std::uint16_t counter_port = 0x40;
  static constexpr std::uint16_t control_port = 0x43;
  static constexpr std::int64_t input_hz = 1'193'182;
  static constexpr Nanoseconds never = std::numeric_limits<Nanoseconds>::max();

  struct State {
    std::uint32_t reload_clocks = 0;   // the count in force, 1 to 65536
    std::uint32_t pending_clocks = 0;  // a count that takes effect at the end of the period, or 0
    std::uint8_t mode = 0;
    bool counting = false;
    Nanoseconds loaded_at = 0;  // when the count in force was loaded
    std::uint64_t periods = 0;  // output edges since then
    std::uint64_t edges = 0;    // output edges since power-on, lost ones included
  };

  // As the BIOS leaves it: mode 3 (square wave), count 0 (65536), running since `now`.
  void reset(Nanoseconds now) noexcept;

  std::uint8_t read_port(std::uint16_t port, Nanoseconds now) noexcept;
  void write_port(std::uint16_t port, std::uint8_t value, Nanoseconds now) noexcept;

  // Brings the counter up to `now`: true when its output rose (IRQ 0) at least once since the
  // previous call. The 8259A keeps one request per line, so several edges are one request.
  bool catch_up(Nanoseconds now) noexcept;

  // The machine time of the next rising edge of the output, or `never`.
  Nanoseconds next_edge() const noexcept;

  State state() const noexcept { return state_; }

  static Nanoseconds clocks_to_ns(std::uint64_t clocks) noexcept;

 private:
  enum class Access : std::uint8_t { latch = 0, low = 1, high = 2, low_high = 3 };

  // Advances the counter to `now`, noting a rise of the output for the next catch_up.
  void advance(Nanoseconds now) noexcept;
  bool periodic() const noexcept { return state_.mode == 2 || state_.mode == 3; }
  bool one_shot() const noexcept { return state_.mode == 0 || state_.mode == 4; }
  std::uint64_t edges_by(Nanoseconds now) const noexcept;
  Nanoseconds edge_time(std::uint64_t n) const noexcept;
  std::uint16_t current_count(Nanoseconds now) const noexcept;
  void write_control(std::uint8_t value, Nanoseconds now) noexcept;
  void write_count_byte(std::uint8_t value, Nanoseconds now) noexcept;
  void load(std::uint32_t clocks, Nanoseconds now) noexcept;
  std::uint8_t next_read_byte(std::uint16_t value, bool& low_next) noexcept;

  State state_{};
  bool output_rose_ = false;  // since the last catch_up, also when a port write advanced it
  Access access_ = Access::low_high;
  bool bcd_ = false;
  bool awaiting_count_ = false;  // a control word was written; the next count restarts at once
  bool write_low_next_ = true;
  std::uint8_t low_byte_ = 0;
  bool read_low_next_ = true;
  bool latched_ = false;
  std::uint16_t latch_value_ = 0;
  bool latch_low_next_ = true;
};

}  // namespace sim
