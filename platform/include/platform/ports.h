#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

std::uint8_t in_byte(std::uint16_t port);
void out_byte(std::uint16_t port, std::uint8_t value);

// The low byte goes to `port` and the high byte to `port + 1`: one word written to a VGA index
// port sets the register index and then its value.
void out_word(std::uint16_t port, std::uint16_t value);

// Each word is one word output to `port`, in order (REP OUTSW).
void out_words(std::uint16_t port, const std::uint16_t* words, std::size_t count);

}  // namespace platform
