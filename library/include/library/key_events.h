#pragma once

#include <cstdint>

// Raw keyboard bytes translated into key events, with codes of their own for the extended keys.

// Low byte the key code (7 bits), high byte the pressed flag (1 down, 0 up).
using KeyEvent = std::uint16_t;

inline constexpr int key_queue_size = 256;
inline constexpr int key_code_count = 0x68;

extern KeyEvent key_queue[key_queue_size];
extern std::uint32_t key_count;
extern std::uint32_t key_tail;
extern std::uint32_t key_head;
extern std::uint8_t key_state[key_code_count];

void next_scan_code(std::uint8_t& code, std::uint8_t& pressed);
void post_key_event(std::uint8_t code, std::uint8_t pressed);
void process_scan_codes();
std::uint8_t key_press_pending();
std::uint8_t wait_key_press();
void flush_keys();
std::uint8_t wait_for_key(std::uint8_t code);
