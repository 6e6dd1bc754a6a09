// The smallest program: a line through a real-mode DOS call, and the status given on the
// command line as its exit status.
#include "test_image.h"

int test_main() {
  test_image::print("Hello from protected mode.\r\n");
  return static_cast<int>(test_image::argument_number(0));
}
