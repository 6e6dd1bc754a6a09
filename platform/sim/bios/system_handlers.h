#pragma once

namespace sim::bios {

// The handlers the system has on the vectors at power-on.

// Vector 8: counts the BIOS tick (the doubleword at 0040:006C, reset at midnight) and sends the
// end of interrupt.
void timer_handler();
// Vector 9: reads the byte, acknowledges it on port B and sends the end of interrupt.
void keyboard_handler();
// Every other vector: returns at once.
void unused_handler();

}  // namespace sim::bios
