// The INT 31h functions a program relies on, each checked by what it does: real-mode calls and
// their round trip of registers, segments, stack words and flags; descriptors; DOS memory;
// vectors; exception handlers; the interrupt flag; an unsupported function's error. One line per
// check; the status is the number of checks that failed.
#include "test_image.h"

using test_image::dpmi;
using test_image::print;
using test_image::print_hex;
using test_image::RealModeRegisters;
using test_image::Registers;

extern "C" {
// Counts the runs of divide_handler. It has C linkage so that the assembly can name it, and it
// stands at 0 when the program starts, so exactly one divide error leaves it at 1.
uint32_t skipped_divides;
// Ends with IRET, so it is installed as a vector by its address and reached by INT 60h. C++ code
// must not call it as a function.
void int60_handler();
// Runs on the exception frame and goes back to the extender with a far return; it is for 0203h,
// not for a direct call. Without the 2 added to the saved EIP, the same DIV would run and fault
// again. It counts through SS, so it does not depend on what DS holds at that moment.
void divide_handler();
// Divides EDX:EAX = 1 by ECX = 0. The 77 is loaded after the DIV, so a result of 77 shows that
// execution went on behind the faulting instruction. A handler must be in place before the call.
uint32_t divide_by_zero();
}

// INT 60h from protected mode: adds one to EAX. The divide error handler (DPMI exception frame:
// return address, error code, EIP at +12) steps over the two-byte DIV and counts.
asm(R"(
        .text
        .globl int60_handler, divide_handler, divide_by_zero
int60_handler:
        incl %eax
        iret
divide_handler:
        addl $2, 12(%esp)
        incl %ss:skipped_divides
        lret
divide_by_zero:
        movl $1, %eax
        xorl %edx, %edx
        xorl %ecx, %ecx
        divl %ecx
        movl $77, %eax
        ret
)");

namespace {

// Raised by check() alone; test_main() returns it as the status.
int failures = 0;

// Reports one result and goes on after a failure, so that a single run shows every check that does
// not hold. `what` states the behaviour expected, and reads the same after "ok" and "FAILED".
void check(bool ok, const char* what) {
  print(ok ? "ok " : "FAILED ");
  print(what);
  print("\r\n");
  if (!ok)
    ++failures;
}

// The selector the program runs with. It goes into CX when a handler is installed, because 0205h
// and 0203h take a full selector:offset address.
uint16_t code_selector() {
  uint16_t selector;
  asm volatile("movw %%cs, %0" : "=r"(selector));
  return selector;
}

// The limit of a selector's segment in bytes, as the processor reads its descriptor.
uint32_t segment_limit(uint16_t selector) {
  // LSL gives the limit already scaled to bytes: a descriptor that counts in pages with 1FFh in
  // its limit field reads as 1FFFFFh. That makes the result comparable with what was asked of
  // 0008h, whichever unit the descriptor uses.
  uint32_t limit = 0;
  asm volatile("lsll %1, %0" : "=r"(limit) : "r"(uint32_t{selector}) : "cc");
  return limit;
}

// Asks for the base with 0006h and takes a refusal to mean that the selector is not allocated.
// Loading the selector into a segment register would be no substitute, since an invalid one
// faults.
bool descriptor_in_use(uint16_t selector) {
  Registers call_registers;
  call_registers.eax = 0x0006;
  call_registers.ebx = selector;
  return !dpmi(call_registers);
}

// Joins the base from CX:DX: 000Bh and 8000h give B8000h. The masks drop the upper register
// halves, which are no part of a 16-bit result. The carry flag is not looked at, so the selector
// must be known to be in use, as with descriptor_in_use() ahead of it in dos_memory_above_64_kb().
uint32_t descriptor_base(uint16_t selector) {
  Registers call_registers;
  call_registers.eax = 0x0006;
  call_registers.ebx = selector;
  dpmi(call_registers);
  return (call_registers.ecx & 0xFFFF) << 16 | (call_registers.edx & 0xFFFF);
}

// 0008h: gives `selector` the limit CX:DX. True if refused, with the error code in `error`.
bool set_limit(uint16_t selector, uint32_t limit, uint16_t* error = nullptr) {
  // The 32-bit limit is split over two 16-bit registers: 1FFFFFh goes in as CX = 001Fh, DX =
  // FFFFh.
  Registers call_registers;
  call_registers.eax = 0x0008;
  call_registers.ebx = selector;
  call_registers.ecx = limit >> 16;
  call_registers.edx = limit & 0xFFFF;
  const bool refused = dpmi(call_registers);
  // AX is an error code only after a refusal, so a caller looks at `error` once the function has
  // returned true.
  if (error)
    *error = static_cast<uint16_t>(call_registers.eax);
  return refused;
}

// The flat data selector has base 0, so the linear address serves directly as a pointer. Real-mode
// code sees the same byte at transfer_segment:offset, which is how code and stack are shared with
// it.
uint8_t* transfer(uint32_t offset) {
  return reinterpret_cast<uint8_t*>(test_image::start_info->transfer_linear + offset);
}

// Places real-mode machine code where a real-mode CS:IP can reach it; the image itself may lie
// above the first megabyte. The caller keeps offset + size inside the buffer and clear of the
// stack it sets up there.
void put_code(uint32_t offset, const uint8_t* code, size_t size) {
  for (size_t i = 0; i < size; ++i) transfer(offset)[i] = code[i];
}

// Issues one of the real-mode call functions, with EDI pointing at the structure that carries the
// registers in and brings them back. `vector` goes into BX, whose low byte is the interrupt number
// for 0300h; 0302h takes its address from CS:IP in the structure instead. True means success, the
// reverse of dpmi(), which is true when the function sets the carry flag.
bool call(uint32_t function, RealModeRegisters& registers, uint32_t words = 0,
          uint32_t vector = 0) {
  Registers call_registers;
  call_registers.eax = function;
  call_registers.ebx = vector;
  call_registers.ecx = words;
  call_registers.edi = reinterpret_cast<uint32_t>(&registers);
  return !dpmi(call_registers);
}

// 0301h: a far procedure adding its two stack words, giving back DS, ES, SS, SP and CF set.
const uint8_t far_procedure[] = {
    0x55,              // push bp
    0x89, 0xE5,        // mov bp, sp
    0x8B, 0x46, 0x06,  // mov ax, [bp+6]
    0x03, 0x46, 0x08,  // add ax, [bp+8]
    0x8C, 0xD9,        // mov cx, ds
    0x8C, 0xC2,        // mov dx, es
    0x8C, 0xD6,        // mov si, ss
    0x89, 0xE7,        // mov di, sp
    0x5D,              // pop bp
    0xF9,              // stc
    0xCB,              // retf
};

// 0302h: an interrupt procedure adding EBX to EAX in 32 bits.
const uint8_t iret_procedure[] = {
    0x66, 0x01, 0xD8,  // add eax, ebx
    0xCF,              // iret
};

// Works through 0300h, 0301h and 0302h, then an interrupt issued directly in protected mode. The
// procedures run from the transfer buffer, at offsets 100h and 200h. Where SS:SP is left 0 in the
// structure, the DPMI interface has the host supply the real-mode stack.
void real_mode_calls() {
  RealModeRegisters registers{};
  registers.eax = 0x3000;
  call(0x0300, registers, 0, 0x21);
  check((registers.eax & 0xFF) == test_image::start_info->dos_major,
        "0300h INT 21h AH=30h gives the DOS version");

  // The buffer starts at offset 0 of its segment, so the offset given here is also the IP for the
  // call. The 20 bytes end at 114h, far below the stack, which grows down from 1000h in the same
  // buffer.
  put_code(0x100, far_procedure, sizeof far_procedure);
  registers = {};
  registers.cs = test_image::start_info->transfer_segment;
  registers.ip = 0x100;
  // Marker values that only have to come back in CX and DX. The procedure reads memory through BP,
  // hence through SS, so DS and ES are not used for any access.
  registers.ds = 0x1234;
  registers.es = 0x5678;
  registers.ss = test_image::start_info->transfer_segment;
  registers.sp = 0x1000;
  // the two words, pushed as a C caller pushes them: the first at the lower address
  asm volatile(
      "pushl $0x00220000 + 0x1000\n\t"
      "movl %1, %%edi\n\t"
      "movl $0x0301, %%eax\n\t"
      "xorl %%ebx, %%ebx\n\t"
      "movl $2, %%ecx\n\t"
      "int $0x31\n\t"
      "addl $4, %%esp"
      : "=m"(registers)
      : "r"(&registers)
      : "eax", "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
  // The pushed doubleword is 00221000h: 1000h at the lower address, 0022h above it. In the callee,
  // BP is followed by the saved BP, IP and CS, so the words are at [bp+6] and [bp+8] and add up to
  // 1022h. Swapped words would give the same sum; a wrong count or offset would not.
  check((registers.eax & 0xFFFF) == 0x1022, "0301h copies stack words to the callee");
  check((registers.ecx & 0xFFFF) == 0x1234 && (registers.edx & 0xFFFF) == 0x5678,
        "0301h loads DS and ES from the structure");
  // SP starts at 1000h. Two words take 4 bytes, the far return address 4 and the saved BP 2, so DI
  // comes back as 0FF6h.
  check((registers.esi & 0xFFFF) == test_image::start_info->transfer_segment &&
            (registers.edi & 0xFFFF) == 0x1000 - 2 * 2 - 4 - 2,
        "0301h runs the callee on the structure's stack");
  // Bit 0 is the carry flag, set by STC just before the far return.
  check((registers.flags & 1) != 0, "0301h gives back the callee's flags");

  registers = {};
  registers.cs = test_image::start_info->transfer_segment;
  registers.ip = 0x100;
  Registers call_registers;
  call_registers.eax = 0x0301;
  // The structure still names a valid procedure, so the word count is the one thing wrong with
  // this call.
  call_registers.ecx = 65;
  call_registers.edi = reinterpret_cast<uint32_t>(&registers);
  check(dpmi(call_registers) && (call_registers.eax & 0xFFFF) == 0x8021,
        "0301h refuses more stack words than it copies with 8021h (invalid value)");

  put_code(0x200, iret_procedure, sizeof iret_procedure);
  registers = {};
  registers.cs = test_image::start_info->transfer_segment;
  registers.ip = 0x200;
  // Both operands and the sum need more than 16 bits, so a host that passed only AX and BX would
  // give 11113333h.
  registers.eax = 0x11111111;
  registers.ebx = 0x22222222;
  call(0x0302, registers);
  check(registers.eax == 0x33333333, "0302h passes 32-bit registers both ways");

  // The BIOS returns its equipment word in AX, and keeps that word at 0040:0010, linear 410h.
  // Comparing the two avoids assuming any particular equipment.
  uint16_t equipment = 0;
  asm volatile("int $0x11" : "=a"(equipment) : "a"(0) : "cc");
  check(equipment == test_image::peek<uint16_t>(0x410),
        "INT 11h from protected mode reaches the BIOS with its registers");
}

// One pair of descriptors, and later an alias, is taken through allocation, base, limit, access
// rights and release. The steps depend on each other: the limit and rights checks reuse `second`,
// and all three selectors are freed at the end.
void descriptors() {
  Registers call_registers;
  call_registers.eax = 0x0000;
  call_registers.ecx = 2;
  bool ok = !dpmi(call_registers);
  uint16_t selector = static_cast<uint16_t>(call_registers.eax);
  check(ok && selector != 0, "0000h allocates descriptors");
  call_registers = {};
  call_registers.eax = 0x0003;
  dpmi(call_registers);
  // Consecutive descriptors lie 0003h's increment apart in selector value, so the second is found
  // by adding it, not by assuming 8.
  uint16_t second = static_cast<uint16_t>(selector + call_registers.eax);
  call_registers = {};
  call_registers.eax = 0x0007;
  call_registers.ebx = second;
  // CX:DX is B8000h, the colour text screen. With a limit of FFFFh, offset 0 through FS must give
  // the same word as a flat read of that address.
  call_registers.ecx = 0x000B;
  call_registers.edx = 0x8000;
  ok = !dpmi(call_registers);
  ok = ok && !set_limit(second, 0xFFFF);
  uint16_t through_selector = 0;
  asm volatile(
      "pushl %%fs\n\t"
      "movw %1, %%fs\n\t"
      "movw %%fs:0, %0\n\t"
      "popl %%fs"
      : "=r"(through_selector)
      : "r"(second));
  check(ok && through_selector == test_image::peek<uint16_t>(0xB8000),
        "0007h and 0008h make a selector for the memory at their base");
  check(descriptor_base(second) == 0xB8000, "0006h gives the base");

  // 2 MB, counted in pages; then a limit above 1 MB whose low 12 bits are not set, refused.
  ok = !set_limit(second, 0x1FFFFF);
  uint16_t error = 0;
  // Above 1 MB a limit is stored in pages of 4 KB, so its low 12 bits must all be set. 1FFFFFh is
  // stored as 1FFh pages; 200000h ends in 000h and has no such form. The error is read after the
  // refusal, as && goes left to right.
  const bool limit_refused = set_limit(second, 0x200000, &error) && error == 0x8021;
  check(ok && limit_refused && segment_limit(second) == 0x1FFFFF,
        "0008h sets a limit in pages, and a limit it refuses leaves the descriptor as it was");

  // 0009h takes the access rights DPMI allows (present or not, DPL 0 here, a readable and
  // non-conforming code segment, CH bit 5 clear) and refuses the rest with 8021h, leaving the
  // descriptor as it was.
  struct AccessRights {
    // CL becomes the access byte of the descriptor, CH the flags in the upper half of its byte 6.
    // For C09Ah these are 9Ah, present readable code, and C0h, page units and 32-bit.
    uint16_t cx;
    bool taken;
  };
  const AccessRights rights[] = {
      {0x4092, true},  {0xC09A, true},  {0x0012, true},  // data, readable code, not present
      {0x4082, false},                                   // a system descriptor
      {0x40B2, false},                                   // DPL 1
      {0x4098, false}, {0x409E, false},                  // code not readable, conforming
      {0x6092, false},                                   // CH bit 5
  };
  bool rights_kept = true;
  for (const AccessRights& each : rights) {
    call_registers = {};
    call_registers.eax = 0x0009;
    call_registers.ebx = second;
    // Every row starts from the same present, writable data descriptor, so a refused row can be
    // told from one that took effect, and no row depends on the one before it.
    call_registers.ecx = 0x4092;
    const bool reset = !dpmi(call_registers);
    call_registers = {};
    call_registers.eax = 0x0009;
    call_registers.ebx = second;
    call_registers.ecx = each.cx;
    const bool refused = dpmi(call_registers) && (call_registers.eax & 0xFFFF) == 0x8021;
    // A refused value must leave 4092h in the descriptor; an accepted one must be found there
    // itself.
    const uint16_t expected = each.taken ? each.cx : 0x4092;
    uint8_t descriptor[8] = {};
    call_registers = {};
    call_registers.eax = 0x000B;
    call_registers.ebx = second;
    call_registers.edi =
        reinterpret_cast<uint32_t>(descriptor);  // ES:EDI, ES the program's data selector
    dpmi(call_registers);
    // Byte 5 is compared whole. That works because `second` is in no segment register during the
    // loop: loading it would set the accessed bit and turn 92h into 93h. In byte 6 the mask D0h
    // leaves out bit 5, which 0009h must be given as 0, and the low four bits, which belong to the
    // limit.
    const bool as_expected =
        descriptor[5] == (expected & 0xFF) && (descriptor[6] & 0xD0) == (expected >> 8 & 0xD0);
    // Exactly one of "refused" and "taken" must hold. A refusal with another code than 8021h does
    // not count as refused, so it fails a row meant to be refused.
    rights_kept = rights_kept && reset && refused != each.taken && as_expected;
  }
  call_registers = {};
  call_registers.eax = 0x0009;
  call_registers.ebx = second;
  call_registers.ecx = 0x4092;
  dpmi(call_registers);
  check(rights_kept, "0009h takes the access rights DPMI allows and refuses the others");

  // The alias keeps the code selector's base of 0, so the address of this variable is also its
  // offset through GS.
  static volatile uint32_t marker = 0x600DF00D;
  call_registers = {};
  call_registers.eax = 0x000A;
  call_registers.ebx = code_selector();
  ok = !dpmi(call_registers);
  uint16_t alias = static_cast<uint16_t>(call_registers.eax);
  uint32_t through_alias = 0;
  asm volatile(
      "pushl %%gs\n\t"
      "movw %1, %%gs\n\t"
      "movl %%gs:(%2), %0\n\t"
      "popl %%gs"
      : "=r"(through_alias)
      : "r"(alias), "r"(&marker));
  check(ok && through_alias == 0x600DF00D, "000Ah makes a data alias of the code selector");

  // Each selector is freed by its own call, though the first two were allocated together. FS and
  // GS were restored above, so neither still holds one of them.
  bool freed = true;
  const uint16_t given[] = {selector, second, alias};
  for (uint16_t s : given) {
    call_registers = {};
    call_registers.eax = 0x0001;
    call_registers.ebx = s;
    freed = freed && !dpmi(call_registers);
  }
  call_registers = {};
  call_registers.eax = 0x0001;
  // Freeing the first selector a second time must fail with 8022h, invalid selector.
  call_registers.ebx = selector;
  bool refused = dpmi(call_registers) && (call_registers.eax & 0xFFFF) == 0x8022;
  check(freed && refused, "0001h frees a descriptor once");
}

// 0100h returns the real-mode segment in AX and a selector in DX for the same block. Writing
// through the selector and reading at segment * 16 proves that both name the same memory.
void dos_memory() {
  Registers call_registers;
  call_registers.eax = 0x0100;
  call_registers.ebx = 16;
  bool ok = !dpmi(call_registers);
  uint16_t segment = static_cast<uint16_t>(call_registers.eax);
  uint16_t selector = static_cast<uint16_t>(call_registers.edx);
  uint32_t written = 0xC0FFEE42;
  // ES is saved around the access because compiled code expects it to be flat, and the INT 31h
  // calls that pass a structure use ES:EDI.
  asm volatile(
      "pushl %%es\n\t"
      "movw %0, %%es\n\t"
      "movl %1, %%es:12\n\t"
      "popl %%es"
      :
      : "r"(selector), "r"(written)
      : "memory");
  check(ok && test_image::peek<uint32_t>(uint32_t{segment} * 16 + 12) == written,
        "0100h allocates DOS memory with a selector for it");
  call_registers = {};
  call_registers.eax = 0x0101;
  call_registers.edx = selector;
  check(!dpmi(call_registers), "0101h frees it");

  call_registers = {};
  call_registers.eax = 0x0100;
  call_registers.ebx = 0;
  check(dpmi(call_registers) && (call_registers.eax & 0xFFFF) == 0x8021,
        "0100h refuses a block of no paragraphs, which no descriptor's limit describes");
}

// A block larger than 64 KB has a descriptor for each 64 KB of it, consecutive: the first for the
// whole block, each next one for the next 64 KB, the last for what remains. Freeing the block
// frees them all.
void dos_memory_above_64_kb() {
  // Sizes on both sides of the boundary: 1000h paragraphs are exactly 64 KB and need one
  // descriptor, 1001h leave 16 bytes for a second, and 2080h (20800h bytes) leave 800h bytes for a
  // third.
  struct Block {
    uint16_t paragraphs;
    uint32_t descriptors;
  };
  const Block blocks[] = {{0x1000, 1}, {0x1001, 2}, {0x2080, 3}};
  for (const Block& block : blocks) {
    Registers call_registers;
    call_registers.eax = 0x0100;
    call_registers.ebx = block.paragraphs;
    const bool allocated = !dpmi(call_registers);
    const uint32_t linear = (call_registers.eax & 0xFFFF) * 16;
    const uint16_t first = static_cast<uint16_t>(call_registers.edx);
    call_registers = {};
    call_registers.eax = 0x0003;
    dpmi(call_registers);
    const uint16_t increment = static_cast<uint16_t>(call_registers.eax);
    const uint32_t size = uint32_t{block.paragraphs} * 16;
    bool described = allocated;
    for (uint32_t i = 0; i < block.descriptors; ++i) {
      const uint16_t selector = static_cast<uint16_t>(first + i * increment);
      // What is left of the block from this descriptor's base. For 20800h bytes the limits are
      // 207FFh for the first, which spans the whole block, then FFFFh, then 7FFh.
      const uint32_t from_base = size - i * 0x10000;
      const uint32_t limit = (i == 0 || from_base < 0x10000 ? from_base : 0x10000) - 1;
      // The order matters: the base is meaningful only for a selector in use, so that is tested
      // first.
      described = described && descriptor_in_use(selector) &&
                  descriptor_base(selector) == linear + i * 0x10000 &&
                  segment_limit(selector) == limit;
    }
    // The last byte of the block, through the last descriptor (only one that is as it should
    // be: a selector not in use would fault).
    const uint16_t last = static_cast<uint16_t>(first + (block.descriptors - 1) * increment);
    uint8_t through_last = 0;
    if (described)
      asm volatile(
          "pushl %%fs\n\t"
          "movw %1, %%fs\n\t"
          "movb $0x5A, %%fs:(%2)\n\t"
          "movb %%fs:(%2), %0\n\t"
          "popl %%fs"
          : "=q"(through_last)
          : "r"(last), "r"(segment_limit(last))
          : "memory");
    // The byte must be visible at the block's last linear address too, which ties the last
    // descriptor's base and limit to the real end of the block.
    described =
        described && through_last == 0x5A && test_image::peek<uint8_t>(linear + size - 1) == 0x5A;
    call_registers = {};
    call_registers.eax = 0x0101;
    call_registers.edx = first;
    bool freed = !dpmi(call_registers);
    for (uint32_t i = 0; i < block.descriptors; ++i) {
      // Checked for each selector by itself, since freeing the first alone would leave the others
      // allocated.
      freed = freed && !descriptor_in_use(static_cast<uint16_t>(first + i * increment));
    }
    print_hex(block.paragraphs, 4);
    print(" paragraphs: ");
    check(described, "0100h gives a descriptor for each 64 KB of the block");
    print_hex(block.paragraphs, 4);
    print(" paragraphs: ");
    check(freed, "0101h frees the block and all its descriptors");
  }
}

// 0101h frees the block 0100h allocated, though the program moved its descriptor's base; it
// refuses a selector that is no DOS block's.
void dos_memory_freed_as_allocated() {
  // The base is moved to B8000h before the block is freed, so a host that worked out the segment
  // from the descriptor would hand DOS B800h instead of the block's own segment.
  Registers call_registers;
  call_registers.eax = 0x0100;
  call_registers.ebx = 16;
  dpmi(call_registers);
  const uint16_t segment = static_cast<uint16_t>(call_registers.eax);
  const uint16_t selector = static_cast<uint16_t>(call_registers.edx);
  call_registers = {};
  call_registers.eax = 0x0007;
  call_registers.ebx = selector;
  call_registers.ecx = 0x000B;
  call_registers.edx = 0x8000;
  const bool moved = !dpmi(call_registers);
  call_registers = {};
  call_registers.eax = 0x0101;
  call_registers.edx = selector;
  const bool freed = !dpmi(call_registers);
  // DOS gives the first block large enough: the one just freed, if it was.
  call_registers = {};
  call_registers.eax = 0x0100;
  call_registers.ebx = 16;
  dpmi(call_registers);
  const bool same_again = static_cast<uint16_t>(call_registers.eax) == segment;
  // The structure is not cleared here: EDX still holds the selector that 0100h has just returned,
  // which is the one to free.
  call_registers.eax = 0x0101;
  dpmi(call_registers);
  check(moved && freed && same_again,
        "0101h frees the block by its segment, though 0007h moved its descriptor");

  call_registers = {};
  call_registers.eax = 0x0000;
  call_registers.ecx = 1;
  dpmi(call_registers);
  const uint16_t plain = static_cast<uint16_t>(call_registers.eax);
  call_registers = {};
  call_registers.eax = 0x0101;
  call_registers.edx = plain;
  const bool refused = dpmi(call_registers) && (call_registers.eax & 0xFFFF) == 0x8022;
  // The refused call must not have freed the descriptor on its way; it is then given back with
  // 0001h, the right function for it.
  const bool kept = descriptor_in_use(plain);
  call_registers = {};
  call_registers.eax = 0x0001;
  call_registers.ebx = plain;
  dpmi(call_registers);
  check(refused && kept, "0101h refuses a selector 0100h did not give with 8022h");
}

// A descriptor of a block that the program freed itself and was then given again by 0000h is no
// longer the block's: 0101h leaves it.
void dos_memory_descriptor_given_again() {
  // 1001h paragraphs is the smallest size with two descriptors. The second is freed by itself
  // while the block stays allocated.
  Registers call_registers;
  call_registers.eax = 0x0100;
  call_registers.ebx = 0x1001;
  const bool allocated = !dpmi(call_registers);
  const uint16_t first = static_cast<uint16_t>(call_registers.edx);
  call_registers = {};
  call_registers.eax = 0x0003;
  dpmi(call_registers);
  const uint16_t second = static_cast<uint16_t>(first + call_registers.eax);
  call_registers = {};
  call_registers.eax = 0x0001;
  call_registers.ebx = second;
  const bool second_freed = !dpmi(call_registers);
  // Descriptors one at a time until the freed one comes back, or none is left.
  uint16_t taken[64];
  int taken_count = 0;
  bool given_again = false;
  // The descriptors are kept while the search goes on, as giving one back could make the host
  // return the same one again. If 64 are not enough or the host runs out, given_again stays false
  // and the check fails.
  while (!given_again && taken_count < 64) {
    call_registers = {};
    call_registers.eax = 0x0000;
    call_registers.ecx = 1;
    if (dpmi(call_registers))
      break;
    taken[taken_count++] = static_cast<uint16_t>(call_registers.eax);
    given_again = static_cast<uint16_t>(call_registers.eax) == second;
  }
  call_registers = {};
  call_registers.eax = 0x0101;
  call_registers.edx = first;
  const bool freed = !dpmi(call_registers);
  // `second` now belongs to the 0000h allocation and must survive; `first` still belonged to the
  // block and must be gone.
  const bool left = descriptor_in_use(second) && !descriptor_in_use(first);
  // This also frees `second`, which is the last entry of the array when it was found again.
  for (int i = 0; i < taken_count; ++i) {
    call_registers = {};
    call_registers.eax = 0x0001;
    call_registers.ebx = taken[i];
    dpmi(call_registers);
  }
  check(allocated && second_freed && given_again && freed && left,
        "0101h leaves a descriptor of the block that was freed and given again");
}

// Three kinds of vector in turn: real-mode interrupt, protected-mode interrupt and exception. In
// each case the old value is read first and put back before the result is checked, so later code
// finds the vectors unchanged.
void vectors() {
  Registers call_registers;
  call_registers.eax = 0x0200;
  call_registers.ebx = 0x61;
  dpmi(call_registers);
  uint32_t before = (call_registers.ecx & 0xFFFF) << 16 | (call_registers.edx & 0xFFFF);
  call_registers = {};
  call_registers.eax = 0x0201;
  call_registers.ebx = 0x61;
  call_registers.ecx = 0x1234;
  call_registers.edx = 0x5678;
  dpmi(call_registers);
  // A real-mode vector is stored offset first, then segment, so 1234h:5678h reads as the
  // doubleword 12345678h. No INT 61h may be issued while this made-up address is in place.
  bool set = test_image::peek<uint32_t>(0x61 * 4) == 0x12345678;
  call_registers = {};
  call_registers.eax = 0x0201;
  call_registers.ebx = 0x61;
  call_registers.ecx = before >> 16;
  call_registers.edx = before & 0xFFFF;
  dpmi(call_registers);
  check(set && test_image::peek<uint32_t>(0x61 * 4) == before, "0200h and 0201h");

  call_registers = {};
  call_registers.eax = 0x0204;
  call_registers.ebx = 0x60;
  dpmi(call_registers);
  // Protected-mode offsets have 32 bits, so EDX is kept whole here, unlike the 16-bit halves of
  // the real-mode vector.
  uint32_t old_offset = call_registers.edx, old_selector = call_registers.ecx;
  call_registers = {};
  call_registers.eax = 0x0205;
  call_registers.ebx = 0x60;
  call_registers.ecx = code_selector();
  call_registers.edx = reinterpret_cast<uint32_t>(&int60_handler);
  dpmi(call_registers);
  uint32_t value = 41;
  // EAX goes in as 41 and must come back as 42: the handler has to receive the register and its
  // change has to survive the return.
  asm volatile("int $0x60" : "+a"(value));
  call_registers = {};
  call_registers.eax = 0x0205;
  call_registers.ebx = 0x60;
  call_registers.ecx = old_selector;
  call_registers.edx = old_offset;
  dpmi(call_registers);
  check(value == 42, "0205h: INT 60h from protected mode runs the program's handler");

  call_registers = {};
  call_registers.eax = 0x0202;
  call_registers.ebx = 0;
  dpmi(call_registers);
  old_offset = call_registers.edx;
  old_selector = call_registers.ecx;
  call_registers = {};
  call_registers.eax = 0x0203;
  call_registers.ebx = 0;
  call_registers.ecx = code_selector();
  call_registers.edx = reinterpret_cast<uint32_t>(&divide_handler);
  dpmi(call_registers);
  uint32_t after_divide = divide_by_zero();
  call_registers = {};
  call_registers.eax = 0x0203;
  call_registers.ebx = 0;
  call_registers.ecx = old_selector;
  call_registers.edx = old_offset;
  dpmi(call_registers);
  // Both parts are needed: 77 shows that the function was resumed after the DIV, and the count of
  // 1 that this handler did it, once.
  check(after_divide == 77 && skipped_divides == 1,
        "0203h: a divide error goes to the program's handler, which resumes it");
}

// Reads bit 9 of EFLAGS, the interrupt flag itself, as a witness independent of what 0902h
// reports.
bool interrupts_enabled() {
  uint32_t flags;
  asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
  return (flags & 0x200) != 0;
}

// Must be entered with interrupts enabled, as they are at the program's entry, since the first
// answer of 0900h is checked against that.
void interrupt_state_and_the_rest() {
  Registers call_registers;
  call_registers.eax = 0x0400;
  dpmi(call_registers);
  // AH is the major and AL the minor version, so 005Ah is 0 and 90. Bit 0 of BX marks a 32-bit
  // host.
  check((call_registers.eax & 0xFFFF) == 0x005A && (call_registers.ebx & 1) != 0,
        "0400h: version 0.90, 32-bit");

  call_registers = {};
  call_registers.eax = 0x0900;
  dpmi(call_registers);
  // 0900h returns the state from before the call in AL, hence 1 although interrupts are now off.
  // The flag is sampled at once, before 0901h turns them on again.
  bool was_enabled = (call_registers.eax & 0xFF) == 1;
  bool disabled = !interrupts_enabled();
  call_registers = {};
  call_registers.eax = 0x0902;
  dpmi(call_registers);
  bool reports_disabled = (call_registers.eax & 0xFF) == 0;
  call_registers = {};
  call_registers.eax = 0x0901;
  dpmi(call_registers);
  check(was_enabled && disabled && reports_disabled && interrupts_enabled(),
        "0900h, 0901h and 0902h change and give the interrupt flag");

  bool locked = true;
  // The four page-locking functions are called with no region described; all that is checked is
  // that none sets the carry flag.
  for (uint32_t function = 0x0600; function <= 0x0603; ++function) {
    call_registers = {};
    call_registers.eax = function;
    locked = locked && !dpmi(call_registers);
  }
  check(locked, "0600h-0603h succeed");

  call_registers = {};
  call_registers.eax = 0x0500;
  check(dpmi(call_registers) && (call_registers.eax & 0xFFFF) == 0x8001,
        "an unsupported function sets CF, AX=8001h");
}

// What the extender handed over, against what the machine says.
void start_information() {
  // Each field is compared with something found independently: the processor's registers, the PSP
  // in memory or the address of this code. The later tests rely on several of these fields, above
  // all the transfer buffer.
  const DosStartInfo& info = *test_image::start_info;
  check(info.version == DOS_START_INFO_VERSION && info.size == sizeof(DosStartInfo),
        "the start information's version and size");
  check(info.host == DOS_HOST_RAW && info.cpu >= 3, "raw mode on a 386 or later");
  // DOSBox always has a coprocessor.
  uint16_t control_word = 0;
  asm volatile("fninit\n\tfnstcw %0" : "=m"(control_word));
  // FNINIT sets the control word to 037Fh. Masked with 103Fh that leaves 003Fh, the six exception
  // masks, which shows that a coprocessor really stored it.
  check(info.has_x87 == 1 && (control_word & 0x103F) == 0x003F,
        "the math coprocessor found, and usable");
  uint16_t data_selector;
  asm volatile("movw %%ds, %0" : "=r"(data_selector));
  check(info.code_selector == code_selector() && info.data_selector == data_selector,
        "the selectors are the entry's CS and DS");
  // The PSP begins with the bytes CD 20, read as the word 20CDh. Its word at 2Ch is the
  // environment's segment, so times 16 it must equal environment_linear.
  check(info.psp_linear == uint32_t{info.psp_segment} * 16 &&
            test_image::peek<uint16_t>(info.psp_linear) == 0x20CD &&
            info.environment_linear ==
                uint32_t{test_image::peek<uint16_t>(info.psp_linear + 0x2C)} * 16,
        "the PSP (INT 20h at its start) and the environment it names");
  check(info.transfer_linear == uint32_t{info.transfer_segment} * 16 &&
            info.transfer_size >= 4096 && info.transfer_linear + info.transfer_size <= 0xA0000,
        "the transfer buffer is in conventional memory");
  // An address known to be inside the image, so the reported bounds must enclose it.
  uint32_t here = reinterpret_cast<uint32_t>(&start_information);
  check(info.image_base <= here && here < info.image_end && info.image_end <= info.stack_bottom &&
            info.stack_top - info.stack_bottom >= 0x10000 && info.stack_top <= info.heap_begin &&
            info.heap_begin <= info.heap_end && info.image_base % 16 == 0,
        "the image, its stack and the heap lie in that order");
  // Without XMS it is enough to bound heap_end, because the check above has placed the image and
  // the stack below it.
  check(info.has_xms ? info.image_base >= 0x100000 : info.heap_end <= 0xA0000,
        "the image is in XMS memory if there is XMS, else in conventional memory");
  // At the entry the return address and the pointer argument take 8 bytes from ESP up, and these
  // must still lie within the stack.
  check((test_image::entry_stack + 4) % 16 == 0 && test_image::entry_stack + 8 <= info.stack_top &&
            test_image::entry_stack > info.stack_bottom,
        "the entry's stack is the image's, ESP+4 16-byte aligned");
}

}  // namespace

// start_information() goes first because the real-mode calls depend on the transfer buffer it
// checks. The rest leave vectors and the interrupt flag as they found them, and a failed check
// does not stop those after it.
int test_main() {
  start_information();
  real_mode_calls();
  descriptors();
  dos_memory();
  dos_memory_above_64_kb();
  dos_memory_freed_as_allocated();
  dos_memory_descriptor_given_again();
  vectors();
  interrupt_state_and_the_rest();
  print(failures ? "calls: FAILED\r\n" : "calls: ok\r\n");
  return failures;
}
