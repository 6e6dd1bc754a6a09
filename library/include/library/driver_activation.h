#pragma once

#include <cstdint>

// The frame timer and the keyboard handler, activated and deactivated together.

extern std::uint8_t drivers_active;
extern std::uint16_t code_alias_selector;

// Does nothing while the drivers are already active, so the saved vectors are never overwritten.
void start_drivers();
// Harmless while the drivers are not active: it then only leaves drivers_active at 0.
void end_drivers();
void start_system();
void create_code_alias();
