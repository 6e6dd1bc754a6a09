#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"
#include "platform/video_window.h"
#include "sim/cpu.h"
#include "sim/vga/vga.h"

namespace platform {

namespace {

std::uint32_t window_offset(FlatAddress address, FlatAddress size) {
  if (address < video_window_base || address - video_window_base > video_window_size - size) {
    std::fprintf(stderr, "video window access outside 0xA0000-0xAFFFF at 0x%lx\n",
                 static_cast<unsigned long>(address));
    std::abort();
  }
  return static_cast<std::uint32_t>(address - video_window_base);
}

}  // namespace

void window_store32(FlatAddress address, std::uint32_t value) {
  sim::cpu::AtomicOperation operation;
  const std::uint32_t offset = window_offset(address, 4);
  for (std::uint32_t i = 0; i < 4; ++i) sim::vga().store8(offset + i, value >> (8 * i));
}

void window_store8(FlatAddress address, std::uint8_t value) {
  sim::cpu::AtomicOperation operation;
  sim::vga().store8(window_offset(address, 1), value);
}

std::uint32_t window_load32(FlatAddress address) {
  sim::cpu::AtomicOperation operation;
  const std::uint32_t offset = window_offset(address, 4);
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < 4; ++i) value |= std::uint32_t{sim::vga().load8(offset + i)} << (8 * i);
  return value;
}

std::uint8_t window_load8(FlatAddress address) {
  sim::cpu::AtomicOperation operation;
  return sim::vga().load8(window_offset(address, 1));
}

void window_fill32(FlatAddress address, std::uint32_t value, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) window_store32(address + 4 * i, value);
}

namespace {
bool in_window(FlatAddress address) {
  return address >= video_window_base && address - video_window_base < video_window_size;
}
}  // namespace

std::uint8_t flat_load8(FlatAddress address) {
  if (in_window(address)) return window_load8(address);
  return *reinterpret_cast<volatile std::uint8_t*>(address);
}

std::uint32_t flat_load32(FlatAddress address) {
  if (in_window(address)) return window_load32(address);
  return *reinterpret_cast<volatile std::uint32_t*>(address);
}

void flat_store8(FlatAddress address, std::uint8_t value) {
  if (in_window(address)) return window_store8(address, value);
  *reinterpret_cast<volatile std::uint8_t*>(address) = value;
}

void flat_store32(FlatAddress address, std::uint32_t value) {
  if (in_window(address)) return window_store32(address, value);
  *reinterpret_cast<volatile std::uint32_t*>(address) = value;
}

}  // namespace platform
