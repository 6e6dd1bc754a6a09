#pragma once

namespace sim {

// One run at a time has the terminal on standard input as its keyboard: a run that found it in
// another's hands and took it too would save the other's raw mode as the terminal's own and put
// that back at its end. The claim is an exclusive flock() on an open file of the terminal device
// of the run's own, not on standard input, whose open file a shell shares among all the jobs it
// starts; the kernel drops it when the run ends, however it ends (SIGKILL and crashes included),
// so no claim outlives its run.
class TerminalLock {
 public:
  enum class Claim {
    held,          // this run has the terminal
    another_run,   // another run has it
    not_lockable,  // the device cannot be opened again (no name, no permission): unclaimed
  };

  Claim claim() noexcept;
  void release() noexcept;
  // In the child of a fork: the claim stays the parent's. The child's copy of the open file is
  // closed, which leaves the lock in place while the parent's is open.
  void leave_to_parent() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace sim
