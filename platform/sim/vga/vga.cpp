#include "sim/vga/vga.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "sim/cpu.h"

namespace sim {

namespace {

constexpr std::size_t plane_bytes = 0x10000;

struct Adapter {
  std::array<std::uint8_t, plane_bytes * 4> memory{};  // offset * 4 + plane
  std::array<std::uint8_t, 8> sequencer{};
  std::array<std::uint8_t, 0x19> crtc{};
  std::array<std::uint8_t, 9> graphics{};
  std::uint8_t sequencer_index = 0;
  std::uint8_t crtc_index = 0;
  std::uint8_t graphics_index = 0;
  std::uint8_t misc_output = 0;
  std::uint64_t stores = 0;
  std::uint64_t loads = 0;
};

Adapter adapter;

}  // namespace

Vga& vga() noexcept {
  static Vga the_vga;
  return the_vga;
}

bool Vga::owns_port(std::uint16_t port) noexcept { return port >= 0x3B0 && port <= 0x3DF; }

std::uint8_t Vga::read_port(std::uint16_t port) noexcept {
  switch (port) {
    case 0x3C4: return adapter.sequencer_index;
    case 0x3C5: return adapter.sequencer[adapter.sequencer_index & 7];
    case 0x3CC: return adapter.misc_output;
    case 0x3CE: return adapter.graphics_index;
    case 0x3CF: return adapter.graphics_index < 9 ? adapter.graphics[adapter.graphics_index] : 0xFF;
    case 0x3D4: return adapter.crtc_index;
    case 0x3D5: return adapter.crtc_index < 0x19 ? adapter.crtc[adapter.crtc_index] : 0;
    default: return 0xFF;
  }
}

void Vga::write_port(std::uint16_t port, std::uint8_t value) noexcept {
  switch (port) {
    case 0x3C2: adapter.misc_output = value; break;
    case 0x3C4: adapter.sequencer_index = value; break;
    case 0x3C5: adapter.sequencer[adapter.sequencer_index & 7] = value; break;
    case 0x3CE: adapter.graphics_index = value; break;
    case 0x3CF:
      if (adapter.graphics_index < 9) adapter.graphics[adapter.graphics_index] = value;
      break;
    case 0x3D4: adapter.crtc_index = value; break;
    case 0x3D5:
      if (adapter.crtc_index < 0x19) adapter.crtc[adapter.crtc_index] = value;
      break;
    default: break;
  }
}

void Vga::bios_set_mode(std::uint8_t mode) noexcept {
  const bool graphics = (mode & 0x7F) == 0x13;
  adapter.sequencer[2] = graphics ? 0x0F : 0x03;
  adapter.sequencer[4] = graphics ? 0x0E : 0x02;
  adapter.graphics[4] = 0;
  if ((mode & 0x80) == 0) adapter.memory.fill(0);
}

std::uint64_t Vga::window_stores() const noexcept { return adapter.stores; }
std::uint64_t Vga::window_loads() const noexcept { return adapter.loads; }

bool Vga::render_png(const char*) const { return false; }
void Vga::at_exit() noexcept {}
void Vga::power_on() noexcept { adapter = Adapter{}; }

void Vga::store8(std::uint32_t offset, std::uint8_t value) noexcept {
  ++adapter.stores;
  if (adapter.sequencer[4] & 0x08) {
    adapter.memory[(offset & ~3u) * 4 + (offset & 3u)] = value;
    return;
  }
  for (unsigned plane = 0; plane < 4; ++plane) {
    if (adapter.sequencer[2] & (1u << plane)) adapter.memory[offset * 4 + plane] = value;
  }
}

std::uint8_t Vga::load8(std::uint32_t offset) noexcept {
  ++adapter.loads;
  if (adapter.sequencer[4] & 0x08) return adapter.memory[(offset & ~3u) * 4 + (offset & 3u)];
  return adapter.memory[offset * 4 + (adapter.graphics[4] & 3u)];
}

}  // namespace sim
