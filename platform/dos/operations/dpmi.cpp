// DPMI's interrupt vectors and descriptors (INT 31h), and the handlers' entries.
//
// The platform's handlers are plain C++ functions, but a vector must hold code that saves the
// registers, makes the program's data selector current and returns with IRETD: each vector has
// such an entry of its own (interrupt_entries.asm), which calls the function recorded for it.
// The vectors are seen through those entries: a vector that holds a vector's own entry reads
// back as the function behind it, so a program can tell that a vector still holds its handler;
// any other address (the system's handler) reads back as it is, and is put back as it is.

#include "platform/dpmi.h"

#include <dos/start.h>

namespace {

constexpr int vector_count = 256;

struct RawVector {
  std::uint16_t selector;
  std::uint32_t offset;
};

RawVector get_vector(std::uint8_t vector) {
  std::uint32_t selector = 0;
  std::uint32_t offset = 0;
  asm volatile("int $0x31"
               : "=c"(selector), "=d"(offset)
               : "a"(0x0204), "b"(static_cast<std::uint32_t>(vector))
               : "cc", "memory");
  return {static_cast<std::uint16_t>(selector), offset};
}

// 0 when the vector is set, else the host's error (AX with the carry set).
std::uint16_t set_vector(std::uint8_t vector, RawVector address) {
  std::uint32_t result = 0x0205;
  bool failed = false;
  asm volatile("int $0x31"
               : "+a"(result), "=@ccc"(failed)
               : "b"(static_cast<std::uint32_t>(vector)),
                 "c"(static_cast<std::uint32_t>(address.selector)), "d"(address.offset)
               : "memory");
  return failed ? static_cast<std::uint16_t>(result) : 0;
}

// What 0204h gave for each vector when it held an address of the system's.
platform::HandlerAddress system_handlers[vector_count];

}  // namespace

// The function each vector's entry calls, and the entries themselves.
extern "C" {
platform::InterruptEntry dos_interrupt_handlers[vector_count] = {};
}
extern "C" const std::uint32_t dos_interrupt_entries[vector_count];

namespace platform {

HandlerAddress dpmi_get_protected_mode_vector(std::uint8_t vector) {
  const RawVector raw = get_vector(vector);
  if (raw.selector == program_code_selector() && raw.offset == dos_interrupt_entries[vector]) {
    return {raw.selector, dos_interrupt_handlers[vector]};
  }
  const HandlerAddress system{raw.selector, reinterpret_cast<InterruptEntry>(raw.offset)};
  system_handlers[vector] = system;
  return system;
}

std::uint16_t dpmi_set_protected_mode_vector(std::uint8_t vector, HandlerAddress handler) {
  if (handler == system_handlers[vector] && handler.entry != nullptr) {
    return set_vector(vector, {handler.selector, reinterpret_cast<std::uint32_t>(handler.entry)});
  }
  // The entry's function is recorded before the vector leads to it, so that an interrupt that
  // comes at once finds it; a vector the host refused keeps the function it led to.
  const InterruptEntry before = dos_interrupt_handlers[vector];
  dos_interrupt_handlers[vector] = handler.entry;
  const std::uint16_t result =
      set_vector(vector, {program_code_selector(), dos_interrupt_entries[vector]});
  if (result != 0) {
    dos_interrupt_handlers[vector] = before;
  }
  return result;
}

std::uint16_t dpmi_create_alias_descriptor(std::uint16_t selector) {
  std::uint32_t result = 0x000A;
  asm volatile("int $0x31" : "+a"(result) : "b"(static_cast<std::uint32_t>(selector)) : "cc");
  return static_cast<std::uint16_t>(result);
}

std::uint16_t program_code_selector() {
  return dos::start_info().code_selector;
}

std::uint16_t program_data_selector() {
  return dos::start_info().data_selector;
}

}  // namespace platform
