// The program's entry from the extender: the processor's floating point set as the programs
// expect it, static objects constructed, the command line split into arguments, main called
// and its status handed to exit.

#include "dos/start.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "command_line.h"

int main(int argument_count, char** argument_list);

extern "C" {
uint16_t dos_program_data_selector = 0;
}

namespace {

const DosStartInfo* the_start_info = nullptr;

// The x87 with every exception masked, rounding to nearest, and each result rounded to a
// double's 53 bits: the arithmetic of the SSE2 code of 64-bit builds, so that a report computed
// here has the same digits as theirs.
constexpr uint16_t x87_control_double_precision = 0x027F;

void set_up_floating_point() {
  const uint16_t control = x87_control_double_precision;
  asm volatile("fninit\n\tfldcw %0" : : "m"(control));
}

using Constructor = void (*)();
extern "C" Constructor __init_array_begin[];
extern "C" Constructor __init_array_end[];

void construct_static_objects() {
  for (Constructor* constructor = __init_array_begin; constructor != __init_array_end;
       ++constructor) {
    (*constructor)();
  }
}

// The program's path, after the environment's last string (DOS 3 and later): a zero, a word
// that counts the strings that follow (1), then the path.
const char* program_path(const DosStartInfo& info) {
  const char* entry = reinterpret_cast<const char*>(info.environment_linear);
  while (*entry != '\0') entry += strlen(entry) + 1;
  const uint16_t count =
      static_cast<uint16_t>(static_cast<uint8_t>(entry[1]) | static_cast<uint8_t>(entry[2]) << 8);
  return count >= 1 ? entry + 3 : "";
}

// The arguments and their text: the command tail holds at most 127 characters.
char argument_text[dos_runtime::command_tail_capacity + 1 + 128];
char* arguments[dos_runtime::command_tail_capacity / 2 + 3];

}  // namespace

const DosStartInfo& dos::start_info() {
  return *the_start_info;
}

extern "C" [[noreturn]] void dos_image_start(const DosStartInfo* info) {
  the_start_info = info;
  dos_program_data_selector = info->data_selector;
  // Without a coprocessor the extender has the processor fault on any x87 instruction, which it
  // then reports: a program that computes in floating point ends there, one that does not runs.
  if (info->has_x87 != 0) {
    set_up_floating_point();
  }
  construct_static_objects();

  // The command tail at PSP:80h: its length, then the text as typed after the program's name.
  const char* psp = reinterpret_cast<const char*>(info->psp_linear);
  const size_t tail_length = static_cast<uint8_t>(psp[0x80]);
  const char* path = program_path(*info);
  const size_t path_length = strnlen(path, 127);
  memcpy(argument_text, path, path_length);
  argument_text[path_length] = '\0';
  arguments[0] = argument_text;
  const int count = dos_runtime::split_command_tail(psp + 0x81, tail_length,
                                                    argument_text + path_length + 1, arguments + 1);
  arguments[count + 1] = nullptr;
  exit(main(count + 1, arguments));
}
