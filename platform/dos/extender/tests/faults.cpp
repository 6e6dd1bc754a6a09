// Ends a program the ways the extender must clean up after: a CPU exception, Ctrl+C (DOS's
// INT 23h), a return from the entry, DOS's end of the process, each after taking over the timer's
// vector in protected mode and INT 1Ch's in real mode and leaving them so. The extender's report
// goes to standard error, made a copy of standard output here so that the test reads it.
//
//   FAULTS divide | selector | opcode | break | return STATUS | dos-exit STATUS | int20 | terminate
#include "test_image.h"

using test_image::print;

extern "C" {
void fault_divide();
void fault_selector();
void fault_opcode();
void timer_handler();
}

asm(R"(
        .text
        .globl fault_divide, fault_selector, fault_opcode, timer_handler
fault_divide:
        xorl %ecx, %ecx
        movl $7, %eax
        xorl %edx, %edx
divide_instruction:
        divl %ecx
        ret
fault_selector:
        movw $0x1230, %ax
selector_instruction:
        movw %ax, %ds
        ret
fault_opcode:
opcode_instruction:
        ud2
        ret
timer_handler:
        pushl %eax
        movb $0x20, %al
        outb %al, $0x20
        popl %eax
        iret
        .globl divide_instruction, selector_instruction, opcode_instruction
)");

extern "C" char divide_instruction[], selector_instruction[], opcode_instruction[];

namespace {

bool equal(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

void standard_error_to_output() {
  test_image::RealModeRegisters registers{};
  registers.eax = 0x4600;
  registers.ebx = 1;
  registers.ecx = 2;
  test_image::real_mode_interrupt(0x21, registers);
}

// The timer's vector to a handler of the program's, INT 1Ch's real-mode vector to an IRET in
// the transfer buffer: what an ending program leaves for the extender to put back.
void take_vectors() {
  uint16_t code_selector;
  asm volatile("movw %%cs, %0" : "=r"(code_selector));
  test_image::Registers call_registers;
  call_registers.eax = 0x0205;
  call_registers.ebx = 8;
  call_registers.ecx = code_selector;
  call_registers.edx = reinterpret_cast<uint32_t>(&timer_handler);
  test_image::dpmi(call_registers);
  uint32_t iret_at = test_image::start_info->transfer_linear + 0x800;
  *reinterpret_cast<volatile uint8_t*>(iret_at) = 0xCF;
  call_registers = {};
  call_registers.eax = 0x0201;
  call_registers.ebx = 0x1C;
  call_registers.ecx = test_image::start_info->transfer_segment;
  call_registers.edx = 0x800;
  test_image::dpmi(call_registers);
}

void print_expected_offset(const char* instruction) {
  print("expected: EIP is at offset ");
  test_image::print_hex(
      reinterpret_cast<uint32_t>(instruction) - test_image::start_info->image_base, 8);
  print(" of the image.\r\n");
}

}  // namespace

int test_main() {
  char what[16];
  test_image::argument(0, what, sizeof what);
  standard_error_to_output();
  take_vectors();
  if (equal(what, "divide")) {
    print_expected_offset(divide_instruction);
    fault_divide();
  } else if (equal(what, "selector")) {
    print_expected_offset(selector_instruction);
    fault_selector();
  } else if (equal(what, "opcode")) {
    print_expected_offset(opcode_instruction);
    fault_opcode();
  } else if (equal(what, "break")) {
    // What DOS does when it sees Ctrl+C or Ctrl+Break during a call.
    test_image::RealModeRegisters registers{};
    test_image::real_mode_interrupt(0x23, registers);
  } else if (equal(what, "dos-exit")) {
    // DOS's own end of the process, asked through a real-mode call.
    test_image::RealModeRegisters registers{};
    registers.eax = 0x4C00 | test_image::argument_number(1);
    test_image::real_mode_interrupt(0x21, registers);
  } else if (equal(what, "int20")) {
    asm volatile("int $0x20");  // DOS's end of the process, from protected mode
  } else if (equal(what, "terminate")) {
    asm volatile("int $0x21" : : "a"(0x0000));  // INT 21h AH=00h, from protected mode
  } else if (equal(what, "return")) {
    uint32_t status = test_image::argument_number(1);
    asm volatile("movl %0, %%esp\n\tret" : : "r"(test_image::entry_stack), "a"(status));
  }
  print("FAILED: the program went on\r\n");
  return 1;
}
