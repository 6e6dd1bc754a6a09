/*
 * Gives the DAC's data port its three-step rhythm, reads and writes sharing one address and one
 * component counter. Writing either address restarts at red, so a colour left after one or two
 * components never reaches the table.
 */
#include "sim/vga/dac.h"

namespace sim {

namespace {

constexpr std::uint8_t component_bits = 0x3F;  // a PEL Data value keeps bits 0-5

std::uint8_t& component_of(DacColour& colour, unsigned component) {
  return component == 0 ? colour.red : component == 1 ? colour.green : colour.blue;
}

}  // namespace

void Dac::write_read_address(std::uint8_t value) {
  address = value;
  component = 0;
  reading = true;
}

void Dac::write_write_address(std::uint8_t value) {
  address = value;
  component = 0;
  reading = false;
}

void Dac::write_data(std::uint8_t value) {
  pending[component] = value & component_bits;
  if (++component < 3) {
    return;
  }
  colours[address] = DacColour{pending[0], pending[1], pending[2]};
  component = 0;
  // Eight bits wide, the address wraps from 255 to 0 and stays inside the table.
  ++address;
}

std::uint8_t Dac::read_data() {
  const std::uint8_t value = component_of(colours[address], component);
  if (++component == 3) {
    component = 0;
    ++address;
  }
  return value;
}

}  // namespace sim
