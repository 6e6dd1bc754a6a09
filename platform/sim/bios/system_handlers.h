#pragma once

#include "sim/bios/bios_data_area.h"

namespace sim::bios {

// What the system's handlers on the vectors at power-on do, on the BIOS data area that `data`
// is. The entries on the vectors, which take no argument, are the machine owner's, and call these.

// Vector 8: counts the BIOS tick (the doubleword at 0040:006C, reset at midnight) and sends the
// end of interrupt.
void timer_handler(BiosDataArea& data);
// Vector 9: reads the byte, acknowledges it on port B and sends the end of interrupt.
void keyboard_handler(BiosDataArea& data);
// Every other vector: returns at once.
void unused_handler();

}  // namespace sim::bios
