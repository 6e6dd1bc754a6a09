// Placeholder until the measurement run lands.
#include "measurement.h"

void perform_measurement_run() {}
