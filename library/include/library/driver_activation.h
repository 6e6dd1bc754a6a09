#pragma once

#include <cstdint>

// The frame timer and the keyboard handler, activated and deactivated together.

extern std::uint8_t drivers_active;
extern std::uint16_t code_alias_selector;

void start_drivers();
void end_drivers();
void start_system();
void create_code_alias();
