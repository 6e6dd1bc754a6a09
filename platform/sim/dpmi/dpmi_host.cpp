/*
 * Keeps the live vector table, a copy of it as reset filled it, and the list of aliases. The copy
 * lets a handler be recognised as the host's own, and alias selectors are computed from their
 * position in the list.
 */
#include "sim/dpmi/dpmi_host.h"

namespace sim {

void DpmiHost::reset(const Handlers& system) noexcept {
  for (int vector = 0; vector < 256; ++vector) {
    VectorHandler::Entry entry = system.other;
    if (vector == 8) {
      entry = system.timer;
    } else if (vector == 9) {
      entry = system.keyboard;
    }
    vectors_[vector] = VectorHandler{.selector = system_code_selector, .entry = entry};
  }
  system_vectors_ = vectors_;
  aliases_ = {};
  alias_count_ = 0;
}

VectorHandler DpmiHost::get_vector(std::uint8_t vector) const noexcept {
  return vectors_[vector];
}

std::uint16_t DpmiHost::set_vector(std::uint8_t vector, VectorHandler handler) noexcept {
  // The data selector and the aliases are refused here, even an alias made from a code selector.
  if (handler.selector != program_code_selector && handler.selector != system_code_selector) {
    return invalid_selector;
  }
  vectors_[vector] = handler;
  return success;
}

std::uint16_t DpmiHost::create_alias(std::uint16_t selector, bool& ok) noexcept {
  ok = false;
  if (!known_selector(selector)) {
    return invalid_selector;
  }
  if (alias_count_ == alias_capacity) {
    return descriptor_unavailable;
  }
  aliases_[alias_count_] = selector;
  // Selectors go up by 8, one descriptor each, which leaves the low three bits alike: 0x0187,
  // 0x018F, up to 0x01FF for the sixteenth.
  const auto alias = static_cast<std::uint16_t>(first_alias_selector + 8 * alias_count_);
  ++alias_count_;
  ok = true;
  return alias;
}

bool DpmiHost::holds_system_handler(std::uint8_t vector) const noexcept {
  // Selector and entry must both match, so putting the original handler back makes this true
  // again.
  return vectors_[vector] == system_vectors_[vector];
}

bool DpmiHost::known_selector(std::uint16_t selector) const noexcept {
  if (selector == program_code_selector || selector == program_data_selector ||
      selector == system_code_selector) {
    return true;
  }
  for (int i = 0; i < alias_count_; ++i) {
    if (selector == first_alias_selector + 8 * i) {
      return true;
    }
  }
  return false;
}

}  // namespace sim
