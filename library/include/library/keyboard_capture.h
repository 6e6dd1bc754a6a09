#pragma once

#include <atomic>
#include <cstdint>

#include "platform/handler.h"

// The keyboard interrupt handler: raw scan code bytes into scan_ring, Escape noted on the side.

inline constexpr std::uint32_t scan_ring_size = 256;
// No more than this many bytes wait in the ring, so scan_count never reaches 128.
inline constexpr std::uint32_t scan_ring_limit = 127;

// Shared with keyboard_handler. It alone stores into the ring, advances scan_head, increments
// scan_count and sets escape_pressed; the main line alone advances scan_tail, decrements
// scan_count (with interrupts disabled) and clears escape_pressed. Single relaxed loads and
// stores, read afresh at every test.
extern std::atomic<std::uint8_t> scan_ring[scan_ring_size];
extern std::atomic<std::uint32_t> scan_count;
extern std::atomic<std::uint32_t> scan_head;
extern std::atomic<std::uint32_t> scan_tail;
extern std::atomic<std::uint8_t> escape_pressed;

// The handler of interrupt 9 that install_keyboard found.
extern platform::HandlerAddress previous_keyboard_vector;

void keyboard_handler();
void install_keyboard();
void remove_keyboard();
std::uint8_t escape_hit();
void wait_escape();
