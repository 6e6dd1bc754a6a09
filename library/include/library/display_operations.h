#pragma once

#include <cstdint>

#include "platform/video_window.h"

// Register-level display operations for the unchained modes, and general memory helpers.

void set_line_width(std::uint32_t width);
void set_display_start(std::uint16_t start, std::uint8_t pan);
void set_split_line(std::uint32_t line);
void flash_colour_zero(std::uint8_t on);
std::uint8_t read_pixel(std::uint32_t x, std::uint32_t y);
void clear_screen(std::uint8_t colour);
void block_copy(platform::FlatAddress source, platform::FlatAddress destination, std::uint32_t count);
void block_fill(platform::FlatAddress destination, std::uint32_t count, std::uint8_t value);
std::uint16_t swap_bytes16(std::uint16_t value);
std::uint32_t swap_bytes32(std::uint32_t value);
