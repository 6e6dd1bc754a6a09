#pragma once

#include <string>

namespace sim {

struct FrameRecord;
struct RasterTiming;

// A frame's VGA state as text, for a bug report beside its screenshot: the raster's timing, the
// registers that the picture reads as they stood at the vertical retrace that began the frame
// (sequencer, CRT controller, attribute controller, PEL Mask, the 256 DAC colours), every write
// to them during the frame with the scan line it reaches, and the registers that the frame ended
// with where they differ. `title` is its first line.
std::string vga_state_text(const std::string& title, const FrameRecord& frame,
                           const RasterTiming& timing);

// The name of the text beside the picture `picture_path`: its extension .png (any other, or none)
// replaced by .txt.
std::string vga_state_path(const std::string& picture_path);

// Writes the text whole or not at all; false with the reason in errno.
bool write_vga_state(const std::string& path, const std::string& text);

// Whether BLITMARK_VGA_STATE asks for the text beside every screenshot: set, and neither empty
// nor 0.
bool vga_state_wanted();

}  // namespace sim
