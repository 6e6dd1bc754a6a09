#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace sim::vga_registers {

// The VGA's register blocks are written in one form. A register is a small union of views of its
// one byte: `value`, the whole byte, and a view for each of its fields named after the IBM VGA's
// register documentation, so that code reads `crtc.overflow.line_compare_bit8`. The union says
// which bits the VGA implements (`implemented`): the others are not stored and read back as 0. A
// register that holds one 8-bit value is a plain byte.
//
// A block is a struct of its registers in index order, one byte each, so that the byte at offset
// i is register i: the index/data ports reach a register by its index, and the block's state is
// its bytes.

// Bits `position` to `position + width - 1` of a register. Every view of a register begins with
// the register's byte, so that each may read what another wrote.
template <unsigned position, unsigned width = 1>
struct Bits {
  static_assert(width > 0 && position + width <= 8);
  static constexpr std::uint8_t mask = static_cast<std::uint8_t>(((1u << width) - 1u) << position);

  std::uint8_t byte;

  // The field's value, shifted down to bit 0.
  constexpr operator unsigned() const { return (unsigned{byte} & mask) >> position; }
};

// A register's whole byte.
using Byte = Bits<0, 8>;

namespace detail {

template <typename Register>
constexpr std::uint8_t implemented_bits_of() {
  if constexpr (std::is_integral_v<Register>) {
    return 0xFF;
  } else {
    return Register::implemented;
  }
}

// Made into each register of a block in turn, as an aggregate takes its initialisers in index
// order, it notes the register's implemented bits at its index.
struct ImplementedBitsNote {
  std::uint8_t* next;

  template <typename Register>
  constexpr operator Register() const {
    *next = implemented_bits_of<Register>();
    return Register{};
  }
};

}  // namespace detail

// The bits that each register of `Registers` implements, by index. A block's array of registers
// (the attribute controller's palette) takes its notes by brace elision, one a byte, which is
// the point: clang's advice to brace them is turned off here alone.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmissing-braces"
#endif
template <typename Registers>
constexpr std::array<std::uint8_t, sizeof(Registers)> implemented_bits() {
  std::array<std::uint8_t, sizeof(Registers)> bits{};
  [&bits]<std::size_t... index>(std::index_sequence<index...>) {
    [[maybe_unused]] const Registers noted{detail::ImplementedBitsNote{&bits[index]}...};
  }
  (std::make_index_sequence<sizeof(Registers)>{});
  return bits;
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// A block's registers as bytes, by index, as they are: a register beyond the block reads as 0,
// and a write to it is lost.
template <typename Registers>
std::uint8_t register_byte(const Registers& registers, std::size_t index) {
  std::uint8_t value = 0;
  if (index < sizeof(Registers)) {
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&registers) + index, 1);
  }
  return value;
}
template <typename Registers>
void set_register_byte(Registers& registers, std::size_t index, std::uint8_t value) {
  if (index < sizeof(Registers)) {
    std::memcpy(reinterpret_cast<unsigned char*>(&registers) + index, &value, 1);
  }
}
template <typename Registers>
std::array<std::uint8_t, sizeof(Registers)> register_bytes(const Registers& registers) {
  std::array<std::uint8_t, sizeof(Registers)> bytes{};
  std::memcpy(bytes.data(), &registers, sizeof(Registers));
  return bytes;
}
template <typename Registers>
void set_register_bytes(Registers& registers,
                        const std::array<std::uint8_t, sizeof(Registers)>& bytes) {
  std::memcpy(static_cast<void*>(&registers), bytes.data(), sizeof(Registers));
}

// A block's registers, with what every block does with them: its state as bytes, and a write
// that keeps the bits its registers implement.
template <typename Registers>
struct RegisterFile : Registers {
  static_assert(std::is_trivially_copyable_v<Registers> && std::is_standard_layout_v<Registers>);
  static constexpr std::uint8_t count = sizeof(Registers);
  static constexpr std::array<std::uint8_t, count> implemented = implemented_bits<Registers>();

  const Registers& registers() const { return *this; }
  Registers& registers() { return *this; }
  std::array<std::uint8_t, count> bytes() const { return register_bytes(registers()); }
  void set_bytes(const std::array<std::uint8_t, count>& values) {
    set_register_bytes(registers(), values);
  }

  // Register `index` as a program reaches it, which stores the bits the register implements.
  std::uint8_t read_register(std::uint8_t index) const { return register_byte(registers(), index); }
  void write_register(std::uint8_t index, std::uint8_t value) {
    if (index < count) {
      set_register_byte(registers(), index, value & implemented[index]);
    }
  }
};

// A block behind an index port and a data port (the sequencer, the CRT controller, the graphics
// controller): its registers and its address register, whose implemented bits are
// `address_bits`.
template <typename Registers, std::uint8_t address_bits>
struct IndexedRegisters : RegisterFile<Registers> {
  std::uint8_t index = 0;  // the address register

  std::uint8_t read_index() const { return index; }
  void write_index(std::uint8_t value) { index = value & address_bits; }
  std::uint8_t read_data() const { return this->read_register(index); }
  void write_data(std::uint8_t value) { this->write_register(index, value); }
};

}  // namespace sim::vga_registers
