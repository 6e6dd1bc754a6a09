#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// The whole of a file, as bytes; empty when it cannot be opened.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace test_support
