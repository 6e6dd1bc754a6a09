// Placeholder until driver activation lands: the exit paths already call end_drivers.
#include "library/driver_activation.h"

std::uint8_t drivers_active = 0;
std::uint16_t code_alias_selector = 0;

void end_drivers() { drivers_active = 0; }
