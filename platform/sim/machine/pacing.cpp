/*
 * Reads the speed from BLITMARK_SPEED and holds machine time to it by sleeping on the host's
 * clock. A pair of origins, set together in restart, ties one machine time to one host time. From
 * them pace works out when the host should reach the present machine time, then sleeps until then
 * or moves the host origin on.
 */
#include "sim/machine/pacing.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/host/monotonic_clock.h"
#include "sim/host/quoted_text.h"

namespace sim {
namespace {

constexpr std::uint32_t lowest_percent = 1;
constexpr std::uint32_t highest_percent = 1000;

bool parse_percent(const char* text, std::uint32_t& percent) {
  std::uint32_t value = 0;
  if (text[0] == '\0') {
    return false;
  }
  for (const char* at = text; *at != '\0'; ++at) {
    // Testing the value before it grows keeps it below 10010, so a long number such as 4294967396
    // is refused instead of wrapping round to 100.
    if (*at < '0' || *at > '9' || value > highest_percent) {
      return false;
    }
    value = value * 10 + static_cast<std::uint32_t>(*at - '0');
  }
  if (value < lowest_percent || value > highest_percent) {
    return false;
  }
  percent = value;
  return true;
}

}  // namespace

Speed speed_from_environment() {
  const char* text = std::getenv("BLITMARK_SPEED");
  Speed speed;
  if (text == nullptr || text[0] == '\0') {
    return speed;
  }
  if (strcasecmp(text, "max") == 0) {  // in either case, as the machine's profiles
    speed.unpaced = true;
    return speed;
  }
  if (parse_percent(text, speed.percent)) {
    return speed;
  }
  std::fprintf(stderr,
               "blitmark: unknown speed BLITMARK_SPEED=%s; known speeds: a percentage of real "
               "time from %u to %u, or max\n",
               QuotedName(text).c_str(), lowest_percent, highest_percent);
  std::exit(1);
}

void Pacing::reset(Speed speed) noexcept {
  speed_ = speed;
  unpaced_ = speed.unpaced;
  paced_throughout_ = !speed.unpaced;
  slept_ns_ = 0;
  restart(0);
}

void Pacing::restart(Nanoseconds now) noexcept {
  host_origin_ = host::now_ns();
  machine_origin_ = now;
  next_check_ = now + pacing_check_ns;
  last_check_.store(host_origin_, std::memory_order_relaxed);
}

Nanoseconds Pacing::pace(Nanoseconds now) noexcept {
  if (unpaced_) {
    return never;
  }
  if (now < next_check_) {
    return next_check_;
  }
  const Nanoseconds host = host::now_ns();
  last_check_.store(host, std::memory_order_relaxed);
  // At 200 percent, 10 ms of machine time is due 5 ms after the host origin.
  const Nanoseconds due = host_origin_ + (now - machine_origin_) * 100 / speed_.percent;
  if (due > host) {
    // What the host takes beyond `due` to wake the main line is not pacing's.
    slept_ns_ += due - host;
    host::sleep_until_ns(due);
  } else if (host - due > most_behind_ns) {
    // When 50 ms behind, the origin moves on by 30 ms, which leaves 20 ms to catch up.
    host_origin_ += host - due - most_behind_ns;  // lost: the machine does not race to make it up
  }
  next_check_ = now + pacing_check_ns;
  return next_check_;
}

void Pacing::toggle_unpaced(Nanoseconds now) noexcept {
  unpaced_ = !unpaced_;
  paced_throughout_ = false;
  // Without new origins, the lead gained while unpaced would be slept off at the next paced check.
  restart(now);
}

}  // namespace sim
