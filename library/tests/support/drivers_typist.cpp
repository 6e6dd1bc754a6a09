#include "support/drivers_typist.h"

#include <atomic>
#include <stdexcept>

#include "platform/dpmi.h"
#include "platform/ports.h"
#include "sim/testing/testing.h"

namespace drivers_test {
namespace {

constexpr std::uint8_t timer_vector = 8;
constexpr int max_groups = 16;
constexpr int max_group_bytes = 8;

struct Group {
  std::uint8_t bytes[max_group_bytes] = {};
  int count = 0;
};

// Filled by the main line before the handler is installed; the handler only reads the groups.
Group groups[max_groups] = {};
int group_total = 0;
std::atomic<int> next_group{0};
platform::HandlerAddress replaced_vector{};

void typist_tick() {
  const int index = next_group.load(std::memory_order_relaxed);
  if (index < group_total) {
    for (int i = 0; i < groups[index].count; ++i) {
      sim::testing::inject_keyboard_byte(groups[index].bytes[i]);
    }
    next_group.store(index + 1, std::memory_order_relaxed);
  }
  platform::out_byte(0x20, 0x20);  // non-specific end of interrupt, so IRQ 1 can follow
}

}  // namespace

void type_on_ticks(std::initializer_list<KeyGroup> typed) {
  // Checked in every build, before anything is typed: a test that asks for more fails here
  // rather than typing past the tables.
  if (typed.size() > max_groups) {
    throw std::length_error("type_on_ticks: more than 16 groups");
  }
  for (const KeyGroup& group : typed) {
    if (group.size() > max_group_bytes) {
      throw std::length_error("type_on_ticks: a group of more than 8 bytes");
    }
  }
  group_total = 0;
  for (const KeyGroup& group : typed) {
    Group& g = groups[group_total++];
    g.count = 0;
    for (const std::uint8_t byte : group) {
      g.bytes[g.count++] = byte;
    }
  }
  next_group.store(0, std::memory_order_relaxed);
  replaced_vector = platform::dpmi_get_protected_mode_vector(timer_vector);
  platform::dpmi_set_protected_mode_vector(
      timer_vector, platform::HandlerAddress{platform::program_code_selector(), &typist_tick});
}

void stop_typing() {
  platform::dpmi_set_protected_mode_vector(timer_vector, replaced_vector);
  group_total = 0;
  next_group.store(0, std::memory_order_relaxed);
}

int groups_left() {
  return group_total - next_group.load(std::memory_order_relaxed);
}

}  // namespace drivers_test
