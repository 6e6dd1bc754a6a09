#pragma once

#include <string>

#include "sim/display/frame_record.h"
#include "sim/display/picture.h"

namespace sim {

// The mode's size as a user reads it: an alphanumeric mode's characters and rows ("80 x 25
// text"), as its registers give them, a graphics mode's picture at the mode's own size ("320 x
// 200"), `mode_picture` as render_picture gives it.
std::string mode_size(const PictureRegisters& registers, const Frame& mode_picture);

}  // namespace sim
