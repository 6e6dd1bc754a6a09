#pragma once

namespace platform {

// The processor's interrupt flag (CLI and STI). A request that arrives while interrupts are
// disabled is held and served right after they are enabled again.
void disable_interrupts();
void enable_interrupts();

}  // namespace platform
