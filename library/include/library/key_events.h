#pragma once

#include <cstdint>

// Raw keyboard bytes translated into key events, with codes of their own for the extended keys.
// Everything here belongs to the main line; only next_scan_code touches the handler's ring.

// Low byte the key code (7 bits), high byte the pressed flag (1 down, 0 up).
using KeyEvent = std::uint16_t;

inline constexpr int key_queue_size = 256;
inline constexpr int key_code_count = 0x68;

extern KeyEvent key_queue[key_queue_size];
extern std::uint32_t key_count;
extern std::uint32_t key_tail;
extern std::uint32_t key_head;
extern std::uint8_t key_state[key_code_count];

// Waits for a byte in scan_ring and takes it, with interrupts disabled only for the removal.
void next_scan_code(std::uint8_t& code, std::uint8_t& pressed);

// An event posted while 256 wait is dropped, as a full type-ahead buffer drops new keys, but its
// key_state entry is still recorded. A code above 0x67 is queued and has no key_state entry.
void post_key_event(std::uint8_t code, std::uint8_t pressed);

// Translates every byte waiting in scan_ring. The keyboard's Pause sequence, E1 1D 45 E1 9D C5
// sent whole on the press, gives exactly one Pause press and release.
void process_scan_codes();

std::uint8_t key_press_pending();
std::uint8_t wait_key_press();
void flush_keys();
std::uint8_t wait_for_key(std::uint8_t code);

// An addition beside the operations above, for a program that polls once a frame: translates,
// then takes the oldest waiting event, a release as well as a press, into `event` and returns 1;
// returns 0 and leaves `event` as it was when none waits. Never waits.
// A key is held from its press to its release where the keyboard tells them apart: the window's,
// and a terminal that answers the progressive keyboard protocol's query (CSI ? u), whose press,
// repeats and release come as a PC keyboard's (a repeat another press). Any other terminal sends
// a key as it is typed: its press and its release come together, so a key is never seen held
// there, and the terminal's own auto-repeat is more keystrokes.
std::uint8_t take_key_event(KeyEvent& event);
