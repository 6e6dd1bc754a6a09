#pragma once

#include <string>

#include "sim/display/picture.h"

namespace sim::monitor {

// "<program>-<n><extension>" in the current directory, the first n from 1 that names no file.
std::string first_free_name(const std::string& program, const std::string& extension);

// The picture as a PNG file of a name of its own, "<program>-<n>.png" in the current
// directory, the first n that names nothing (a link included): written as a WholeFile and linked
// into place, so that no file is overwritten, none written through a link, and none seen
// half-written. Its name, or "" with the reason in errno.
std::string write_screenshot(const Frame& picture, const std::string& program);

}  // namespace sim::monitor
