#pragma once

#include <cstddef>
#include <string>

namespace sim {

// The file name of the `number`th screenshot of a run (from 1): the first is `path` itself, the
// later ones get -2, -3 ... before the extension ("shot.png", "shot-2.png"), or at the end when
// the name has none.
std::string numbered_screenshot_name(const std::string& path, unsigned number);

// The same name written to `name`, which holds `capacity` bytes, without allocation: it serves a
// run that is short of memory. False when it does not fit.
bool numbered_screenshot_name(const char* path, unsigned number, char* name,
                              std::size_t capacity) noexcept;

}  // namespace sim
