#pragma once

#include <signal.h>

namespace sim {

// The handlers that put the terminal back on every signal whose default action ends or stops
// the process (the machine's own IRQ signals aside), in front of whatever handled them before:
// each hands the terminal back, lets the signal take the course it had before (the earlier
// handler, or the default action), and when the process is still there afterwards (a stop has
// ended, an earlier handler returned) takes the terminal again. An ignored signal stays ignored.
// SIGCONT takes the terminal again. One chain at a time, as a process has one set of actions.
class TerminalSignalChain {
 public:
  // What the handlers do around the signal's own course. Async-signal-safe, called with every
  // terminal signal and both IRQ signals blocked.
  class Owner {
   public:
    virtual void give_terminal_back() noexcept = 0;
    virtual void take_terminal_again() noexcept = 0;

   protected:
    ~Owner() = default;
  };

  void install(const sigset_t& machine_signals, Owner& owner);
  void remove();
  bool installed() const noexcept { return installed_; }

  // The signals the chain handles: the main line blocks them while it changes the terminal.
  const sigset_t& signals() const noexcept { return signals_; }

 private:
  static void on_signal(int signal);
  void pass_on(int signal) noexcept;

  sigset_t signals_{};
  struct sigaction action_ {};
  struct sigaction previous_[NSIG] = {};
  bool replaced_[NSIG] = {};
  bool installed_ = false;
  Owner* owner_ = nullptr;
};

// The main line changes the terminal as one step, as far as the signals that change it too can
// see.
class SignalsBlocked {
 public:
  explicit SignalsBlocked(const sigset_t& signals) noexcept {
    pthread_sigmask(SIG_BLOCK, &signals, &before_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace sim
