/*
 * Text sizes are computed from the registers alone, graphics sizes read from the picture passed
 * in.
 */
#include "sim/display/mode_size.h"

#include "sim/display/scan_counters.h"

namespace sim {

std::string mode_size(const PictureRegisters& registers, const Frame& mode_picture) {
  if (!registers.attribute.mode_control.graphics_mode) {
    // The register holds a row's scan lines less one: 400 / (15 + 1) gives 25, dropping a partial
    // row.
    const unsigned rows =
        picture_height(registers) / (registers.crtc.maximum_scan_line.maximum_scan_line + 1u);
    return std::to_string(registers.crtc.displayed_characters()) + " x " + std::to_string(rows) +
           " text";
  }
  return std::to_string(mode_picture.width) + " x " + std::to_string(mode_picture.height);
}

}  // namespace sim
