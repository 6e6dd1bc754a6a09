// The window's title: the program, the picture's size, the profile and the speed, and whether
// the machine is paused, as a user reads it.
#include "sim/monitor/process/window_title.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct Titled {
  const char* what;
  const char* size;
  int speed_percent;
  bool paused;
  std::uint64_t stepped_to;
  bool unpaced;
  const char* title;
};

class WindowTitle : public ::testing::TestWithParam<Titled> {};

TEST_P(WindowTitle, SaysWhatTheMachineDoes) {
  const Titled& c = GetParam();
  EXPECT_EQ(sim::monitor::window_title("scroller", c.size, "vlb", c.speed_percent, c.paused,
                                       c.stepped_to, c.unpaced),
            c.title);
}

INSTANTIATE_TEST_SUITE_P(
    States, WindowTitle,
    ::testing::Values(
        Titled{"running", "320 x 240", 100, false, 0, false, "scroller - 320 x 240 - vlb - 100%"},
        Titled{"speed_not_known", "320 x 240", -1, false, 0, false, "scroller - 320 x 240 - vlb"},
        Titled{"unpaced", "320 x 240", 812, false, 0, true,
               "scroller - 320 x 240 - vlb - max 812%"},
        // A paused machine runs at no speed: what a frame step measured is not shown.
        Titled{"paused", "320 x 240", 100, true, 0, false, "scroller - 320 x 240 - vlb - paused"},
        Titled{"stepped", "320 x 240", 3, true, 412, false,
               "scroller - 320 x 240 - vlb - paused, frame 412"},
        Titled{"stepped_unpaced", "320 x 240", 3, true, 412, true,
               "scroller - 320 x 240 - vlb - paused, frame 412"},
        // A text mode by its characters and rows.
        Titled{"text", "80 x 25 text", 100, false, 0, false,
               "scroller - 80 x 25 text - vlb - 100%"}),
    [](const ::testing::TestParamInfo<Titled>& info) { return std::string(info.param.what); });

}  // namespace
