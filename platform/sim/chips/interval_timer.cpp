#include "sim/chips/interval_timer.h"

namespace sim {
namespace {

constexpr std::uint32_t full_count = 65536;
constexpr std::uint32_t full_count_bcd = 10000;

std::uint32_t from_bcd(std::uint16_t raw) {
  return ((raw >> 12) & 0xF) * 1000 + ((raw >> 8) & 0xF) * 100 + ((raw >> 4) & 0xF) * 10 +
         (raw & 0xF);
}

std::uint16_t to_bcd(std::uint32_t value) {
  value %= 10000;
  return static_cast<std::uint16_t>((value / 1000) << 12 | (value / 100 % 10) << 8 |
                                    (value / 10 % 10) << 4 | (value % 10));
}

}  // namespace

Nanoseconds IntervalTimer::clocks_to_ns(std::uint64_t clocks) noexcept {
  // 128-bit so that no product of a tick number and a count can overflow: the tick times are
  // exact for the life of the process.
  const unsigned __int128 scaled = static_cast<unsigned __int128>(clocks) * nanoseconds_per_second;
  return static_cast<Nanoseconds>(scaled / input_hz);
}

void IntervalTimer::reset(Nanoseconds now) noexcept {
  *this = IntervalTimer{};
  state_.mode = 3;
  access_ = Access::low_high;
  load(full_count, now);
}

void IntervalTimer::load(std::uint32_t clocks, Nanoseconds now) noexcept {
  state_.reload_clocks = clocks;
  state_.pending_clocks = 0;
  state_.loaded_at = now;
  state_.periods = 0;
  state_.counting = true;
  awaiting_count_ = false;
}

Nanoseconds IntervalTimer::edge_time(std::uint64_t n) const noexcept {
  // Mode 4 strobes its output low for one clock after the count runs out; the edge that the
  // 8259A sees is the end of that clock.
  const std::uint64_t clocks =
      state_.mode == 4 ? state_.reload_clocks + 1ull : n * std::uint64_t{state_.reload_clocks};
  return state_.loaded_at + clocks_to_ns(clocks);
}

std::uint64_t IntervalTimer::edges_by(Nanoseconds now) const noexcept {
  if (!state_.counting || now < state_.loaded_at) {
    return 0;
  }
  if (one_shot()) {
    return now >= edge_time(1) ? 1 : 0;
  }
  if (!periodic()) {
    return 0;  // modes 1 and 5 wait for a gate trigger, and channel 0's gate is tied high
  }
  // The largest n whose edge time, floor(n * N * 1e9 / f), is at most `elapsed`.
  const unsigned __int128 elapsed = static_cast<unsigned __int128>(now - state_.loaded_at);
  const unsigned __int128 period = static_cast<unsigned __int128>(state_.reload_clocks) *
                                   static_cast<unsigned __int128>(nanoseconds_per_second);
  return static_cast<std::uint64_t>(((elapsed + 1) * input_hz - 1) / period);
}

bool IntervalTimer::catch_up(Nanoseconds now) noexcept {
  advance(now);
  const bool rose = output_rose_;
  output_rose_ = false;
  return rose;
}

void IntervalTimer::advance(Nanoseconds now) noexcept {
  if (state_.pending_clocks != 0 && periodic() && state_.counting) {
    // A count written without a control word is loaded when the current period ends.
    const Nanoseconds end = edge_time(state_.periods + 1);
    if (end > now) {
      return;
    }
    const std::uint32_t clocks = state_.pending_clocks;
    state_.edges += 1;
    load(clocks, end);
    output_rose_ = true;
  }
  const std::uint64_t periods = edges_by(now);
  if (periods > state_.periods) {
    state_.edges += periods - state_.periods;
    state_.periods = periods;
    output_rose_ = true;
  }
}

Nanoseconds IntervalTimer::next_edge() const noexcept {
  if (!state_.counting) {
    return never;
  }
  if (one_shot()) {
    return state_.periods == 0 ? edge_time(1) : never;
  }
  if (!periodic()) {
    return never;
  }
  return edge_time(state_.periods + 1);
}

std::uint16_t IntervalTimer::current_count(Nanoseconds now) const noexcept {
  if (!state_.counting || now < state_.loaded_at) {
    return static_cast<std::uint16_t>(state_.reload_clocks);
  }
  const unsigned __int128 elapsed_clocks =
      static_cast<unsigned __int128>(now - state_.loaded_at) * input_hz / nanoseconds_per_second;
  const std::uint64_t elapsed = static_cast<std::uint64_t>(elapsed_clocks);
  const std::uint32_t n = state_.reload_clocks;
  std::uint64_t value = 0;
  if (state_.mode == 3) {
    value = n - (2 * elapsed) % n;  // counts down by two, twice a period
  } else if (periodic()) {
    value = n - elapsed % n;
  } else {
    value = (n + full_count - elapsed % full_count) % full_count;  // runs on past zero
  }
  if (bcd_) {
    return to_bcd(static_cast<std::uint32_t>(value % full_count_bcd));
  }
  return static_cast<std::uint16_t>(value);
}

std::uint8_t IntervalTimer::next_read_byte(std::uint16_t value, bool& low_next) noexcept {
  switch (access_) {
    case Access::low:
      return static_cast<std::uint8_t>(value);
    case Access::high:
      return static_cast<std::uint8_t>(value >> 8);
    default: {
      const bool low = low_next;
      low_next = !low_next;
      return static_cast<std::uint8_t>(low ? value : value >> 8);
    }
  }
}

std::uint8_t IntervalTimer::read_port(std::uint16_t port, Nanoseconds now) noexcept {
  if (port != counter_port) {
    return 0xFF;  // the control word register cannot be read
  }
  if (latched_) {
    const std::uint8_t byte = next_read_byte(latch_value_, latch_low_next_);
    if (access_ != Access::low_high || latch_low_next_) {
      latched_ = false;  // the whole latched value has been read
    }
    return byte;
  }
  return next_read_byte(current_count(now), read_low_next_);
}

void IntervalTimer::write_port(std::uint16_t port, std::uint8_t value, Nanoseconds now) noexcept {
  if (port == control_port) {
    write_control(value, now);
  } else {
    write_count_byte(value, now);
  }
}

void IntervalTimer::write_control(std::uint8_t value, Nanoseconds now) noexcept {
  const int select = value >> 6;
  if (select == 3) {
    // Read-back command (8254): bit 5 clear latches the count of each selected counter.
    if ((value & 0x20) == 0 && (value & 0x02) != 0 && !latched_) {
      latched_ = true;
      latch_value_ = current_count(now);
      latch_low_next_ = true;
    }
    return;
  }
  if (select != 0) {
    return;  // channels 1 and 2 (refresh and speaker) are not modelled
  }
  const auto access = static_cast<Access>((value >> 4) & 0x03);
  if (access == Access::latch) {
    if (!latched_) {
      latched_ = true;
      latch_value_ = current_count(now);
      latch_low_next_ = true;
    }
    return;
  }
  // A control word stops the counter until its new count is written; that count then starts
  // it at once.
  advance(now);
  access_ = access;
  int mode = (value >> 1) & 0x07;
  if (mode > 5) {
    mode -= 4;  // 6 and 7 are aliases of modes 2 and 3
  }
  state_.mode = static_cast<std::uint8_t>(mode);
  bcd_ = (value & 0x01) != 0;
  state_.counting = false;
  state_.pending_clocks = 0;
  awaiting_count_ = true;
  write_low_next_ = true;
  read_low_next_ = true;
  latched_ = false;
}

void IntervalTimer::write_count_byte(std::uint8_t value, Nanoseconds now) noexcept {
  std::uint16_t raw = 0;
  switch (access_) {
    case Access::low:
      raw = value;
      break;
    case Access::high:
      raw = static_cast<std::uint16_t>(value << 8);
      break;
    default:
      if (write_low_next_) {
        low_byte_ = value;
        write_low_next_ = false;
        if (one_shot()) {
          advance(now);
          state_.counting = false;  // in modes 0 and 4 the first byte stops the count
        }
        return;
      }
      raw = static_cast<std::uint16_t>(low_byte_ | value << 8);
      write_low_next_ = true;
      break;
  }
  std::uint32_t clocks = bcd_ ? from_bcd(raw) : raw;
  if (clocks == 0) {
    clocks = bcd_ ? full_count_bcd : full_count;
  }
  advance(now);
  if (awaiting_count_ || !state_.counting || one_shot()) {
    load(clocks, now);
    return;
  }
  state_.pending_clocks = clocks;
}

}  // namespace sim
