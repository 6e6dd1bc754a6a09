#include "sim/monitor/process/title_bar.h"

#include "sim/host/host_threads.h"

namespace sim::monitor {
namespace {

// Long enough to be read, short enough that the title is the run's again soon; the title is said
// again every second, which takes the notice away.
constexpr Nanoseconds notice_ns = 3'000'000'000;

}  // namespace

void TitleBar::show() {
  if (!shown_.present) {
    return;
  }
  std::string title = window_title(program_, shown_.size, profile_, run_.speed.percent(),
                                   run_.paused, run_.stepped_to, run_.unpaced);
  if (!notice_.empty() && host::now_ns() < notice_until_ns_) {
    title += " - " + notice_;
  }
  window_.set_title(title);
}

void TitleBar::notify(const std::string& text) {
  notice_ = text;
  notice_until_ns_ = host::now_ns() + notice_ns;
  show();
}

}  // namespace sim::monitor
