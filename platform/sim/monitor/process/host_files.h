#pragma once

#include <string>

#include "sim/display/picture.h"

namespace sim::monitor {

// The folder that the host keys' screenshots and captures go to: BLITMARK_CAPTURE_DIR, or the
// current directory when it is unset or empty.
std::string host_files_folder();

// "<program>-<n><extension>" in the host keys' folder, the first n from 1 that names no file.
std::string first_free_name(const std::string& program, const std::string& extension);

// The picture as a PNG file of a name of its own, "<program>-<n>.png" in the host keys' folder,
// the first n that names nothing (a link included): written as a WholeFile and linked into place,
// so that no file is overwritten, none written through a link, and none seen half-written. Its
// name, or "" with the reason in errno.
std::string write_screenshot(const Frame& picture, const std::string& program);

}  // namespace sim::monitor
