#pragma once

// The key bytes a program read from the keyboard controller's data port (in 0x60), from the lines
// of its trace (BLITMARK_TRACE): "<machine us> in 0x60 0x<byte> 8".

#include <cstdio>
#include <string>
#include <vector>

namespace test_support {

// The bytes in the order read, as "0x1d 0x9d 0x01 ".
inline std::string keys_read(const std::vector<std::string>& trace) {
  const std::string read_from_port = " in 0x60 ";
  std::string read;
  for (const std::string& line : trace) {
    const std::size_t at = line.find(read_from_port);
    if (at != std::string::npos) {
      read += line.substr(at + read_from_port.size(), 4) + " ";
    }
  }
  return read;
}

// A byte read, with the machine time of its read.
struct KeyRead {
  long long time_us = 0;
  unsigned byte = 0;
};

inline std::vector<KeyRead> timed_keys_read(const std::vector<std::string>& trace) {
  std::vector<KeyRead> keys;
  for (const std::string& line : trace) {
    long long time_us = 0;
    unsigned byte = 0;
    if (std::sscanf(line.c_str(), "%lld in 0x60 0x%x 8", &time_us, &byte) == 2) {
      keys.push_back({time_us, byte});
    }
  }
  return keys;
}

}  // namespace test_support
