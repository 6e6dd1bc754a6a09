// A program built on the installed library starts the monitor installed with it, wherever that
// installation is: the file that the library's package compiles into such a program names the
// monitor's folder by its own path (here this test plays that program).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/monitor/monitor_program.h"

extern "C" const char* blitmark_installed_monitor_place() {
  return "/opt/elsewhere/lib/blitmark/blitmark_monitor_place.cpp";
}

namespace {

TEST(MonitorPlace, TheMonitorBesideTheInstalledLibraryIsTriedBeforeAnyPathFixedAtItsBuild) {
  const std::string beside = "/opt/elsewhere/lib/blitmark/blitmark-monitor";
  const std::vector<std::string> candidates = sim::monitor::monitor_candidates();
  const auto at = std::find(candidates.begin(), candidates.end(), beside);
  ASSERT_NE(at, candidates.end());
  // Only the monitor beside the running program comes first: an installed blitmark's own.
  EXPECT_EQ(at - candidates.begin(), 1);
  EXPECT_EQ(sim::monitor::installed_monitor_path(), beside);
}

}  // namespace
