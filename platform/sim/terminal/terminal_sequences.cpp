#include "sim/terminal/terminal_sequences.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace sim {
namespace {

// The terminfo capabilities of the keys that a PC keyboard has, and their scan codes.
struct KeyCapability {
  const char* name;
  std::uint8_t code;
  bool extended;
};

// clang-format off
constexpr KeyCapability key_capabilities[] = {
    {"kcuu1", 0x48, true},  {"kcud1", 0x50, true},  {"kcuf1", 0x4D, true},
    {"kcub1", 0x4B, true},  {"khome", 0x47, true},  {"kend",  0x4F, true},
    {"kich1", 0x52, true},  {"kdch1", 0x53, true},  {"kpp",   0x49, true},
    {"knp",   0x51, true},  {"kf1",   0x3B, false}, {"kf2",   0x3C, false},
    {"kf3",   0x3D, false}, {"kf4",   0x3E, false}, {"kf5",   0x3F, false},
    {"kf6",   0x40, false}, {"kf7",   0x41, false}, {"kf8",   0x42, false},
    {"kf9",   0x43, false}, {"kf10",  0x44, false}, {"kf11",  0x57, false},
    {"kf12",  0x58, false},
};
// clang-format on

TerminalSequences loaded;

}  // namespace

const TerminalSequence* TerminalSequences::find(const char* after_escape,
                                                bool& prefix) const noexcept {
  prefix = false;
  const std::size_t length = std::strlen(after_escape);
  for (int i = 0; i < count; ++i) {
    const TerminalSequence& entry = entries[i];
    if (std::strcmp(entry.after_escape, after_escape) == 0) {
      return &entry;
    }
    prefix = prefix || std::strncmp(entry.after_escape, after_escape, length) == 0;
  }
  return nullptr;
}

void load_terminal_sequences(const char* term) {
  loaded = TerminalSequences{};
  if (term == nullptr || term[0] == '\0') {
    return;
  }
  // The description alone: no output, no terminal needed (-1), no message for an unknown TERM.
  int error = 0;
  if (setupterm(term, -1, &error) != OK) {
    return;
  }
  for (const KeyCapability& key : key_capabilities) {
    char* sequence = tigetstr(key.name);
    if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1) || sequence[0] != '\x1b' ||
        std::strlen(sequence + 1) > TerminalSequence::capacity || sequence[1] == '\0' ||
        loaded.count == TerminalSequences::capacity) {
      continue;  // absent, not a sequence, or one this keyboard could not tell from a key
    }
    TerminalSequence& entry = loaded.entries[loaded.count++];
    std::strcpy(entry.after_escape, sequence + 1);
    entry.code = key.code;
    entry.extended = key.extended;
  }
  del_curterm(cur_term);
}

const TerminalSequences& terminal_sequences() noexcept {
  return loaded;
}

}  // namespace sim
