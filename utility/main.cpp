// BLITMARK: how fast the processor writes to and reads from VGA video memory, in displayed frames.

#include "banner.h"
#include "measurement.h"
#include "options.h"
#include "report.h"
#include "standard_streams.h"

int main(int argument_count, char* argument_list[]) {
  hold_closed_standard_streams();

  // The help search runs first and over every argument when there is no help option, so every
  // argument is validated before any option takes effect.
  const int help_index = find_option('H', argument_count, argument_list);
  if (help_index != 0) {
    show_usage(argument_list[help_index]);
  }
  const int speed_index = find_option('C', argument_count, argument_list);
  if (speed_index != 0) {
    take_cpu_speed(argument_list[speed_index]);
  }
  const int write_index = find_option('W', argument_count, argument_list);
  if (write_index != 0) {
    take_write_frames(argument_list[write_index]);
  }
  const int read_index = find_option('R', argument_count, argument_list);
  if (read_index != 0) {
    take_read_frames(argument_list[read_index]);
  }

  // Counts given on the command line reproduce an earlier result: nothing is measured.
  if (run_measurement != 0) {
    perform_measurement_run();
  }

  // The write pass runs first, but the report lists the read result first.
  print_banner();
  report_read_results();
  report_write_results();
  return finish_standard_output();
}
