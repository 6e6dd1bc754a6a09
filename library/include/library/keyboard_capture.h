#pragma once

#include <atomic>
#include <cstdint>

// The keyboard interrupt handler: raw scan code bytes into scan_ring, Escape noted on the side.

extern std::atomic<std::uint8_t> scan_ring[256];
extern std::atomic<std::uint32_t> scan_count;
extern std::atomic<std::uint32_t> scan_head;
extern std::atomic<std::uint32_t> scan_tail;
extern std::atomic<std::uint8_t> escape_pressed;

void keyboard_handler();
void install_keyboard();
void remove_keyboard();
std::uint8_t escape_hit();
void wait_escape();
