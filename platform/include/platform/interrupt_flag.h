#pragma once

namespace platform {

// The processor's interrupt flag (CLI and STI). A request that arrives while interrupts are
// disabled is held and served right after they are enabled again.
void disable_interrupts();
void enable_interrupts();

// HLT: the processor waits until the next interrupt request comes, and the handler runs before
// this returns (when interrupts are enabled; otherwise the request is held, as ever). A loop that
// waits for what a handler does says so with it, as a PC's idle loop halts: the machine then
// knows that the main line waits, and need not find out. It also returns after the timer's next
// tick when that tick is not taken (its line masked or in service, or interrupts disabled, when no
// request can end it), so a loop around it always goes on.
void wait_for_interrupt();

}  // namespace platform
