#pragma once

#include <cstdint>
#include <initializer_list>

// A person at the keyboard for tests that wait for keys: the bytes are typed from the timer
// interrupt, a group at each tick, while the main line waits in the operation under test. It
// takes vector 8 with a handler of its own (the BIOS rate of 18.2 ticks a second) and needs the
// machine in real time.
namespace drivers_test {

// One group of bytes, typed together at one tick.
using KeyGroup = std::initializer_list<std::uint8_t>;

// Starts typing the groups, the first at the next tick. At most 16 groups of 8 bytes: more
// throws std::length_error, in every build.
void type_on_ticks(std::initializer_list<KeyGroup> groups);

// Puts the timer's vector back and forgets what was not typed yet.
void stop_typing();

// Groups not typed yet.
int groups_left();

}  // namespace drivers_test
