// Port input and output: the processor's IN and OUT. In the extender's own protected mode the
// program runs at ring 0, where every port is open; under a DPMI host the host decides.

#include "platform/ports.h"

namespace platform {

std::uint8_t in_byte(std::uint16_t port) {
  std::uint8_t value = 0;
  asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
  return value;
}

void out_byte(std::uint16_t port, std::uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

void out_word(std::uint16_t port, std::uint16_t value) {
  asm volatile("outw %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

void out_words(std::uint16_t port, const std::uint16_t* words, std::size_t count) {
  asm volatile("rep outsw" : "+S"(words), "+c"(count) : "d"(port) : "memory");
}

}  // namespace platform
