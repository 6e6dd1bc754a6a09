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
  state_ = State{.mode = 3, .access = Access::low_high};
  load(full_count, now);
}

void IntervalTimer::load(std::uint32_t clocks, Nanoseconds now) noexcept {
  state_.reload_clocks = clocks;
  state_.pending_clocks = 0;
  state_.loaded_at = now;
  state_.periods = 0;
  state_.counting = true;
  state_.awaiting_count = false;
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
  const bool rose = state_.output_rose;
  state_.output_rose = false;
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
    state_.output_rose = true;
  }
  const std::uint64_t periods = edges_by(now);
  if (periods > state_.periods) {
    state_.edges += periods - state_.periods;
    state_.periods = periods;
    state_.output_rose = true;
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
  if (state_.bcd) {
    return to_bcd(static_cast<std::uint32_t>(value % full_count_bcd));
  }
  return static_cast<std::uint16_t>(value);
}

std::uint8_t IntervalTimer::next_read_byte(std::uint16_t value, bool& low_next) noexcept {
  switch (state_.access) {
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
  if (state_.latched) {
    const std::uint8_t byte = next_read_byte(state_.latch_value, state_.latch_low_next);
    if (state_.access != Access::low_high || state_.latch_low_next) {
      state_.latched = false;  // the whole latched value has been read
    }
    return byte;
  }
  return next_read_byte(current_count(now), state_.read_low_next);
}

void IntervalTimer::write_port(std::uint16_t port, std::uint8_t value, Nanoseconds now) noexcept {
  if (port == control_port) {
    write_control(value, now);
  } else {
    write_count_byte(value, now);
  }
}

void IntervalTimer::write_control(std::uint8_t value, Nanoseconds now) noexcept {
  const TimerControlWord word{value};
  if (word.read_back()) {
    if (word.read_back_latches_count_0()) {
      latch_count(now);
    }
    return;  // the status latch is not modelled
  }
  if (word.counter() != 0) {
    return;  // channels 1 and 2 (refresh and speaker) are not modelled
  }
  if (word.access() == Access::latch) {
    latch_count(now);
    return;
  }
  // A control word stops the counter until its new count is written; that count then starts
  // it at once.
  advance(now);
  state_.access = word.access();
  state_.mode = static_cast<std::uint8_t>(word.mode());
  state_.bcd = word.bcd();
  state_.counting = false;
  state_.pending_clocks = 0;
  state_.awaiting_count = true;
  state_.write_low_next = true;
  state_.read_low_next = true;
  state_.latched = false;
}

// A second latch before the first is read keeps the first.
void IntervalTimer::latch_count(Nanoseconds now) noexcept {
  if (!state_.latched) {
    state_.latched = true;
    state_.latch_value = current_count(now);
    state_.latch_low_next = true;
  }
}

void IntervalTimer::write_count_byte(std::uint8_t value, Nanoseconds now) noexcept {
  std::uint16_t raw = 0;
  switch (state_.access) {
    case Access::low:
      raw = value;
      break;
    case Access::high:
      raw = static_cast<std::uint16_t>(value << 8);
      break;
    default:
      if (state_.write_low_next) {
        state_.low_byte = value;
        state_.write_low_next = false;
        if (one_shot()) {
          advance(now);
          state_.counting = false;  // in modes 0 and 4 the first byte stops the count
        }
        return;
      }
      raw = static_cast<std::uint16_t>(state_.low_byte | value << 8);
      state_.write_low_next = true;
      break;
  }
  std::uint32_t clocks = state_.bcd ? from_bcd(raw) : raw;
  if (clocks == 0) {
    clocks = state_.bcd ? full_count_bcd : full_count;
  }
  advance(now);
  if (state_.awaiting_count || !state_.counting || one_shot()) {
    load(clocks, now);
    return;
  }
  state_.pending_clocks = clocks;
}

}  // namespace sim
