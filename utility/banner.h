#pragma once

// The utility's banner line, between empty lines: printed first in every report, in the usage
// text and before an illegal-argument message.
void print_banner();
