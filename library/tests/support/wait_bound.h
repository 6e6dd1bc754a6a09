#pragma once

// A bound on a test that waits for the machine: the library's waits (for a key, for frames) loop
// until what they wait for comes, so a fault that keeps it from coming would hang the test.
// While a bound is set, the process ends with a message on standard error and exit status 1 once
// the seconds have passed, so such a test fails in seconds.
namespace drivers_test {

void bound_wait(unsigned seconds);
void clear_wait_bound();

}  // namespace drivers_test
