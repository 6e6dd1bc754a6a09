/*
 * Puts a screenshot's number before its file extension.
 */
#include "sim/vga/screenshot_name.h"

namespace sim {

std::string numbered_screenshot_name(const std::string& path, unsigned number) {
  if (number <= 1)
    return path;
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot in a directory name is no extension: "a.b/shot" with 2 gives "a.b/shot-2".
  const bool has_extension =
      dot != std::string::npos && dot != 0 && (slash == std::string::npos || dot > slash + 1);
  const std::size_t at = has_extension ? dot : path.size();
  return path.substr(0, at) + "-" + std::to_string(number) + path.substr(at);
}

}  // namespace sim
