#pragma once

#include <cstdint>

#include "platform/video_window.h"

// Register-level display operations for the unchained modes, and general memory helpers.
// A start address is an offset in plane bytes from the start of video memory, where each byte
// holds four adjacent pixels, one a plane; a pan is in pixels, 0 to 3.

// The row stride of the display, in pixels (CRTC Offset = width / 8). screen_info is unchanged.
void set_line_width(std::uint32_t width);
// Waits until the display is being drawn, then sets the start address and the fine panning and
// switches the picture on.
void set_display_start(std::uint16_t start, std::uint8_t pan);
// Below pixel row `line` the screen shows video memory from offset 0, never panned; 511: no split.
void set_split_line(std::uint32_t line);
// Colour 0, which is also the border, white when `on` is not 0, else black.
void flash_colour_zero(std::uint8_t on);

// On the page at screen_info.page_base. read_pixel leaves the Map Mask at 0x0F, so that
// clear_screen then sets sixteen pixels a store.
std::uint8_t read_pixel(std::uint32_t x, std::uint32_t y);
void clear_screen(std::uint8_t colour);

// Doublewords first, then at most three single bytes, at ascending addresses; on any memory the
// program can address, the video window included. A block copied to an overlapping destination
// above it is copied from the top down, so that it arrives whole.
void block_copy(platform::FlatAddress source, platform::FlatAddress destination,
                std::uint32_t count);
void block_fill(platform::FlatAddress destination, std::uint32_t count, std::uint8_t value);

std::uint16_t swap_bytes16(std::uint16_t value);
std::uint32_t swap_bytes32(std::uint32_t value);
