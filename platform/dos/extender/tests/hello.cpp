// The smallest program: a line through a real-mode DOS call, the processor the extender found,
// and the status given on the command line as its exit status.
#include "test_image.h"

int test_main() {
  test_image::print("Hello from protected mode.\r\n");
  test_image::print("Processor family: ");
  test_image::print_decimal(test_image::start_info->cpu);
  test_image::print("\r\n");
  return static_cast<int>(test_image::argument_number(0));
}
