// IRQ 0 three ways: with no handler of the program's, reflected to the BIOS (its tick at
// 0040:006Ch counts); to a handler installed through INT 31h 0205h that counts and chains to the
// handler it replaced (so the BIOS tick counts on); and arriving while real-mode code runs, passed
// up to that handler.
#include "test_image.h"

using test_image::peek;
using test_image::print;
using test_image::print_decimal;

extern "C" {
volatile uint32_t program_ticks;
uint32_t chained_handler[2];  // offset, selector
uint16_t program_data_selector;
void timer_handler();
}

// Counts and goes on to the handler it replaced, which ends the interrupt.
asm(R"(
        .text
        .globl timer_handler
timer_handler:
        pushl %ds
        pushl %eax
        movw %cs:program_data_selector, %ax
        movw %ax, %ds
        incl program_ticks
        popl %eax
        popl %ds
        ljmp *%cs:chained_handler
)");

namespace {

constexpr uint32_t bios_tick = 0x46C;
constexpr uint32_t patience = 200000000;  // loop passes: far beyond a tick at any speed

// Waits for the BIOS tick to advance by `ticks`; false if it never does.
bool wait_bios_ticks(uint32_t ticks) {
  uint32_t start = peek<uint32_t>(bios_tick);
  for (uint32_t pass = 0; pass < patience; ++pass) {
    if (peek<uint32_t>(bios_tick) - start >= ticks)
      return true;
  }
  return false;
}

// A far procedure in the transfer buffer: waits with interrupts enabled until the BIOS tick
// changes, then returns.
const uint8_t wait_for_tick_code[] = {
    0xFB,                    // sti
    0x1E,                    // push ds
    0xB8, 0x40, 0x00,        // mov ax, 40h
    0x8E, 0xD8,              // mov ds, ax
    0xA1, 0x6C, 0x00,        // mov ax, [6Ch]
    0x3B, 0x06, 0x6C, 0x00,  // again: cmp ax, [6Ch]
    0x74, 0xFA,              // je again
    0x1F,                    // pop ds
    0xCB,                    // retf
};

}  // namespace

int test_main() {
  int failures = 0;
  asm volatile("movw %%ds, %0" : "=r"(program_data_selector));

  if (wait_bios_ticks(3)) {
    print("reflected: the BIOS tick counts with no handler of the program's\r\n");
  } else {
    print("FAILED: the BIOS tick stopped with no handler of the program's\r\n");
    return 1;
  }

  test_image::Registers call_registers;
  call_registers.eax = 0x0204;
  call_registers.ebx = 8;
  test_image::dpmi(call_registers);
  chained_handler[0] = call_registers.edx;
  chained_handler[1] = call_registers.ecx & 0xFFFF;
  uint16_t code_selector;
  asm volatile("movw %%cs, %0" : "=r"(code_selector));
  call_registers = {};
  call_registers.eax = 0x0205;
  call_registers.ebx = 8;
  call_registers.ecx = code_selector;
  call_registers.edx = reinterpret_cast<uint32_t>(&timer_handler);
  test_image::dpmi(call_registers);

  uint32_t bios_before = peek<uint32_t>(bios_tick);
  uint32_t program_before = program_ticks;
  bool counted = wait_bios_ticks(18);
  uint32_t bios_counted = peek<uint32_t>(bios_tick) - bios_before;
  uint32_t program_counted = program_ticks - program_before;
  print("handler: ");
  print_decimal(program_counted);
  print(" ticks counted, the BIOS ");
  print_decimal(bios_counted);
  print("\r\n");
  // Each IRQ 0 runs the handler once and the BIOS once; the two readings are a few
  // instructions apart, so they may differ by the one tick that fell between them.
  if (!counted || program_counted + 1 < bios_counted || program_counted > bios_counted + 1) {
    print("FAILED: the handler and the BIOS disagree\r\n");
    ++failures;
  }

  // Ten real-mode waits for a tick: every tick that ends one came while real-mode code ran.
  for (size_t i = 0; i < sizeof wait_for_tick_code; ++i) {
    reinterpret_cast<volatile uint8_t*>(test_image::start_info->transfer_linear)[i] =
        wait_for_tick_code[i];
  }
  uint32_t passed_up = 0;
  for (int call = 0; call < 10; ++call) {
    test_image::RealModeRegisters registers{};
    registers.cs = test_image::start_info->transfer_segment;
    registers.ip = 0;
    uint32_t before = program_ticks;
    call_registers = {};
    call_registers.eax = 0x0301;
    call_registers.edi = reinterpret_cast<uint32_t>(&registers);
    test_image::dpmi(call_registers);
    passed_up += program_ticks - before;
  }
  print("real mode: ");
  print_decimal(passed_up);
  print(" ticks passed up in 10 waits\r\n");
  if (passed_up < 10) {
    print("FAILED: ticks in real mode did not reach the handler\r\n");
    ++failures;
  }

  call_registers = {};
  call_registers.eax = 0x0205;
  call_registers.ebx = 8;
  call_registers.ecx = chained_handler[1];
  call_registers.edx = chained_handler[0];
  test_image::dpmi(call_registers);
  uint32_t program_after = program_ticks;
  if (!wait_bios_ticks(2) || program_ticks != program_after) {
    print("FAILED: the handler still runs after its removal\r\n");
    ++failures;
  }
  print(failures ? "timer: FAILED\r\n" : "timer: ok\r\n");
  return failures;
}
