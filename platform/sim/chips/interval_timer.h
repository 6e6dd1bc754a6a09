#pragma once

#include <cstdint>

#include "sim/chips/register_field.h"
#include "sim/core/clock.h"

namespace sim {

// Channel 0 of the Intel 8254 programmable interval timer, whose output drives IRQ 0. Port 0x40
// is its count, port 0x43 the control word register. Time is the machine's clock; the counter
// itself is not stepped: its state at any instant is computed from the instant the count was
// loaded, so tick n of a period of N input clocks falls exactly at load + n * N / 1,193,182 s.
// A byte written to the 8254's control word register (port 0x43): a counter's mode, or a
// counter latch command, or (select 3) the read-back command.
struct TimerControlWord {
  using Field = register_bits::Field;

  // clang-format off
  struct Fields {
    static constexpr Field bcd{0};        // BCD: the count is four decimal digits
    static constexpr Field mode{1, 3};    // M2-M0
    static constexpr Field access{4, 2};  // RW1-RW0: 0 latches the count
    static constexpr Field select{6, 2};  // SC1-SC0: the counter, or 3 for read-back
  };
  // The read-back command's own fields (select 3).
  struct ReadBackFields {
    static constexpr Field counter_0{1};  // CNT0: the command is for counter 0
    static constexpr Field status{4};     // /STATUS: clear latches the status
    static constexpr Field count{5};      // /COUNT: clear latches the count
  };
  // clang-format on

  // How a counter's count is read and written through its port.
  enum class Access : std::uint8_t { latch = 0, low = 1, high = 2, low_high = 3 };

  static constexpr unsigned read_back_select = 3;

  std::uint8_t value = 0;

  // The counter addressed, 0 to 2, or read_back_select.
  unsigned counter() const { return Fields::select.of(value); }
  bool read_back() const { return counter() == read_back_select; }
  Access access() const { return static_cast<Access>(Fields::access.of(value)); }
  // The counter's mode, 0 to 5: 6 and 7 are aliases of modes 2 and 3.
  unsigned mode() const {
    const unsigned mode = Fields::mode.of(value);
    return mode > 5 ? mode - 4 : mode;
  }
  bool bcd() const { return Fields::bcd.set_in(value); }
  // A read-back command that latches counter 0's count.
  bool read_back_latches_count_0() const {
    return read_back() && !ReadBackFields::count.set_in(value) &&
           ReadBackFields::counter_0.set_in(value);
  }
};

class IntervalTimer {
 public:
  static constexpr std::uint16_t counter_port = 0x40;
  static constexpr std::uint16_t control_port = 0x43;
  static constexpr std::int64_t input_hz = 1'193'182;

  using Access = TimerControlWord::Access;

  // All the counter holds.
  struct State {
    std::uint32_t reload_clocks = 0;   // the count in force, 1 to 65536
    std::uint32_t pending_clocks = 0;  // a count that takes effect at the end of the period, or 0
    std::uint8_t mode = 0;
    bool counting = false;
    Nanoseconds loaded_at = 0;  // when the count in force was loaded
    std::uint64_t periods = 0;  // output edges since then
    std::uint64_t edges = 0;    // output edges since power-on, lost ones included
    bool output_rose = false;   // since the last catch_up, also when a port write advanced it
    Access access = Access::low_high;
    bool bcd = false;
    bool awaiting_count = false;  // a control word was written; the next count restarts at once
    bool write_low_next = true;
    std::uint8_t low_byte = 0;  // the low byte of a count whose high byte is still to come
    bool read_low_next = true;
    bool latched = false;  // a latched count waits to be read
    std::uint16_t latch_value = 0;
    bool latch_low_next = true;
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
  void latch_count(Nanoseconds now) noexcept;
  std::uint8_t next_read_byte(std::uint16_t value, bool& low_next) noexcept;

  State state_{};
};

}  // namespace sim
