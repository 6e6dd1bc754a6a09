#pragma once

#include <array>
#include <cstdint>

namespace sim {

// What a vector holds: the selector of its handler's code and the handler's entry, a function that
// returns when its work is done. The operations take it from the program's and give it back as
// the program's (platform::HandlerAddress).
struct VectorHandler {
  using Entry = void (*)();
  std::uint16_t selector = 0;
  Entry entry = nullptr;

  friend bool operator==(const VectorHandler&, const VectorHandler&) = default;
};

// The DPMI host's side of the machine that a program can see: the protected-mode interrupt
// vector table, the selectors the program was loaded with, and the alias descriptors it creates.
class DpmiHost {
 public:
  // LDT selectors at privilege level 3 for the program; the host's own code runs in the GDT.
  static constexpr std::uint16_t system_code_selector = 0x0008;
  static constexpr std::uint16_t program_code_selector = 0x0177;
  static constexpr std::uint16_t program_data_selector = 0x017F;
  static constexpr std::uint16_t first_alias_selector = 0x0187;
  static constexpr int alias_capacity = 16;

  // DPMI error codes, returned in AX with the carry flag set.
  static constexpr std::uint16_t success = 0x0000;
  static constexpr std::uint16_t descriptor_unavailable = 0x8011;
  static constexpr std::uint16_t invalid_selector = 0x8022;

  struct Handlers {
    VectorHandler::Entry timer = nullptr;     // vector 8
    VectorHandler::Entry keyboard = nullptr;  // vector 9
    VectorHandler::Entry other = nullptr;     // every other vector
  };

  void reset(const Handlers& system) noexcept;

  // 0x0204.
  VectorHandler get_vector(std::uint8_t vector) const noexcept;
  // 0x0205: success, or invalid_selector (and the vector unchanged) for a selector that is not
  // a code selector.
  std::uint16_t set_vector(std::uint8_t vector, VectorHandler handler) noexcept;
  // 0x000A: the new selector, or an error code when the selector is unknown or the table full.
  std::uint16_t create_alias(std::uint16_t selector, bool& ok) noexcept;

  // True when `handler` is the host's own for `vector`, as it was at power-on.
  bool holds_system_handler(std::uint8_t vector) const noexcept;

  int alias_count() const noexcept { return alias_count_; }

 private:
  bool known_selector(std::uint16_t selector) const noexcept;

  std::array<VectorHandler, 256> vectors_{};
  std::array<VectorHandler, 256> system_vectors_{};
  std::array<std::uint16_t, alias_capacity> aliases_{};  // the segment each alias maps
  int alias_count_ = 0;
};

}  // namespace sim
