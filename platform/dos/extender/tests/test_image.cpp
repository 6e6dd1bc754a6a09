/*
 * Carries a flat protected-mode program's output and exit to DOS, and reads its command line. The
 * entry code saves the stack pointer, then start_info is set before test_main runs, since output
 * and argument parsing both depend on it. Printed text goes through the transfer buffer to a
 * simulated real-mode INT 21h, one buffer-load at a time. The value test_main returns becomes the
 * DOS exit status.
 */
#include "test_image.h"

// The compiler may emit calls to memset and memcpy even in freestanding code, for instance to zero
// a structure, so both need C linkage.
extern "C" void* memset(void* destination, int value, size_t count) {
  auto* bytes = static_cast<unsigned char*>(destination);
  while (count--) *bytes++ = static_cast<unsigned char>(value);
  return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t count) {
  auto* to = static_cast<unsigned char*>(destination);
  const auto* from = static_cast<const unsigned char*>(source);
  while (count--) *to++ = *from++;
  return destination;
}

namespace test_image {

const DosStartInfo* start_info;
uint32_t entry_stack;

bool dpmi(Registers& call_registers) {
  uint8_t carry;
  // SETC must directly follow the INT, before anything alters CF; the memory clobber matters
  // because the host reads and writes structures passed by address.
  asm volatile("int $0x31\n\tsetc %0"
               : "=qm"(carry), "+a"(call_registers.eax), "+b"(call_registers.ebx),
                 "+c"(call_registers.ecx), "+d"(call_registers.edx), "+S"(call_registers.esi),
                 "+D"(call_registers.edi)
               :
               : "cc", "memory");
  return carry != 0;
}

bool real_mode_interrupt(uint8_t vector, RealModeRegisters& registers) {
  Registers call_registers;
  call_registers.eax = 0x0300;
  // BH stays zero, as do CX and, from callers that zero the structure, SS:SP, so the host copies
  // no stack words and supplies the real-mode stack.
  call_registers.ebx = vector;
  call_registers.edi = reinterpret_cast<uint32_t>(&registers);
  dpmi(call_registers);
  return (registers.flags & 1) != 0;
}

void write(int handle, const char* text, size_t length) {
  while (length > 0) {
    // A transfer_size of zero would never finish; with 4096, 5000 bytes go as 4096 and then 904.
    size_t chunk = length < start_info->transfer_size ? length : start_info->transfer_size;
    memcpy(reinterpret_cast<void*>(start_info->transfer_linear), text, chunk);
    RealModeRegisters registers{};
    registers.eax = 0x4000;
    registers.ebx = static_cast<uint32_t>(handle);
    registers.ecx = chunk;
    // DX is left zero, so DS:DX points at the buffer's start.
    registers.ds = start_info->transfer_segment;
    real_mode_interrupt(0x21, registers);
    text += chunk;
    length -= chunk;
  }
}

void print(const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  write(1, text, length);
}

void print_hex(uint32_t value, int digits) {
  // Room for eight digits and the terminator, so digits must not exceed 8.
  char text[9];
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = "0123456789ABCDEF"[value & 15];
    value >>= 4;
  }
  text[digits] = 0;
  print(text);
}

void print_decimal(uint32_t value) {
  // 4294967295 takes ten digits plus the terminator.
  char text[11];
  int i = 10;
  text[i] = 0;
  do {
    text[--i] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  print(text + i);
}

const char* argument(int index, char* buffer, size_t size) {
  const char* tail = reinterpret_cast<const char*>(start_info->psp_linear + 0x81);
  int length = peek<uint8_t>(start_info->psp_linear + 0x80);
  int at = 0;
  for (int word = 0;; ++word) {
    while (at < length && tail[at] == ' ') ++at;
    if (at >= length)
      break;
    size_t used = 0;
    while (at < length && tail[at] != ' ' && tail[at] != '\r') {
      // Longer words are cut: size 16 keeps 15 characters. The size must be at least 1.
      if (word == index && used + 1 < size)
        buffer[used++] = tail[at];
      ++at;
    }
    if (word == index) {
      buffer[used] = 0;
      return buffer;
    }
  }
  buffer[0] = 0;
  return buffer;
}

uint32_t argument_number(int index) {
  char text[16];
  argument(index, text, sizeof text);
  uint32_t value = 0;
  for (const char* c = text; *c >= '0' && *c <= '9'; ++c) value = value * 10 + (*c - '0');
  return value;
}

void exit(uint8_t status) {
  asm volatile("int $0x21" : : "a"(0x4C00 | status));
  for (;;) {
  }
}

}  // namespace test_image

// The entry keeps the stack pointer it was given, so that a program can return to the
// extender as a plain return from the entry would.
asm(R"(
        .text
        .globl dos_image_start
dos_image_start:
        movl %esp, _ZN10test_image11entry_stackE
        jmp test_image_start
)");

extern "C" [[noreturn]] void test_image_start(const DosStartInfo* info) {
  test_image::start_info = info;
  test_image::exit(static_cast<uint8_t>(test_main()));
}
