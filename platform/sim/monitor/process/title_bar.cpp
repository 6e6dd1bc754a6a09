#include "sim/monitor/process/title_bar.h"

namespace sim::monitor {

void TitleBar::show() {
  if (shown_.present) {
    window_.set_title(window_title(program_, shown_.picture.width, shown_.picture.height, profile_,
                                   run_.speed.percent(), run_.paused, run_.stepped_to,
                                   run_.unpaced));
  }
}

}  // namespace sim::monitor
