#pragma once

namespace sim::monitor {

// Under AddressSanitizer, before SDL starts: see sanitizer_suppressions.cpp. Nothing otherwise.
void keep_display_libraries_loaded();

}  // namespace sim::monitor
