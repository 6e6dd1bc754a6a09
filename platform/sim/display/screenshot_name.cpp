/*
 * Both forms share one rule for placing the number: the std::string form only sizes a buffer, lets
 * the non-allocating form fill it and trims the result.
 */
#include "sim/display/screenshot_name.h"

#include <cstdio>
#include <cstring>

namespace sim {

bool numbered_screenshot_name(const char* path, unsigned number, char* name,
                              std::size_t capacity) noexcept {
  const std::size_t length = std::strlen(path);
  if (number <= 1) {
    if (length >= capacity) {
      return false;
    }
    std::memcpy(name, path, length + 1);
    return true;
  }
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(path, '.');
  // The dot must lie inside the last path component and not begin it, so number 2 turns
  // "out.d/shot" into "out.d/shot-2" and "out/.shot" into "out/.shot-2".
  const bool has_extension = dot != nullptr && dot != path && (slash == nullptr || dot > slash + 1);
  const int at = static_cast<int>(has_extension ? dot - path : length);
  const int written = std::snprintf(name, capacity, "%.*s-%u%s", at, path, number, path + at);
  // snprintf returns the length without the terminating null, so a result equal to `capacity` was
  // cut short.
  return written >= 0 && static_cast<std::size_t>(written) < capacity;
}

std::string numbered_screenshot_name(const std::string& path, unsigned number) {
  std::string name(path.size() + 12, '\0');  // room for "-" and any unsigned number
  numbered_screenshot_name(path.c_str(), number, name.data(), name.size());
  name.resize(std::strlen(name.c_str()));
  return name;
}

}  // namespace sim
