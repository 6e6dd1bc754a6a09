/*
 * Draws the adapter's frames for tests by handing the display's records and the present video
 * memory to the drawing functions of sim, either from the steady record or from the last whole
 * frame.
 */
#include "sim/testing/vga_inside.h"

#include "sim/display/picture.h"
#include "sim/the_machine.h"

namespace sim::testing {

Frame VgaInside::render_frame() const {
  return sim::render_frame(*vga_.display().steady_record(), memory().bytes());
}

Frame VgaInside::render_picture() const {
  return vga_.display().render_picture();
}

Screen VgaInside::render_screen() const {
  return sim::render_screen(*vga_.display().steady_record(), memory().bytes());
}

Frame VgaInside::render_last_frame(Nanoseconds now) const {
  return sim::render_picture(vga_.display().last_whole_frame(now), memory().bytes());
}

Screen VgaInside::render_last_screen(Nanoseconds now) const {
  return sim::render_screen(vga_.display().last_whole_frame(now), memory().bytes());
}

// The mode is tested first, so without a graphics mode nothing is drawn and write_png is not
// called.
bool VgaInside::render_png(const char* path) const {
  return graphics_on_display() && write_png(render_picture(), path);
}

VgaInside adapter() noexcept {
  return VgaInside{machine().vga};
}

}  // namespace sim::testing
