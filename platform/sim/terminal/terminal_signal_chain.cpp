#include "sim/terminal/terminal_signal_chain.h"

#include <cerrno>

namespace sim {
namespace {

// The signals whose default action ends or stops the process; the real-time signals other than
// the machine's are added at install.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};
constexpr int stopping_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The handlers reach the chain through this: signal actions are the process's.
TerminalSignalChain* installed_chain = nullptr;

bool has_handler_function(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 ||
         (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

bool ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

}  // namespace

void TerminalSignalChain::install(const sigset_t& machine_signals, Owner& owner) {
  sigemptyset(&signals_);
  for (const int signal : ending_signals) {
    sigaddset(&signals_, signal);
  }
  for (const int signal : stopping_signals) {
    sigaddset(&signals_, signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    if (sigismember(&machine_signals, signal) == 0) {
      sigaddset(&signals_, signal);
    }
  }
  sigaddset(&signals_, SIGCONT);

  owner_ = &owner;
  installed_chain = this;
  action_ = {};
  action_.sa_handler = on_signal;
  // Handlers never nest, and no interrupt handler runs while the terminal changes hands.
  action_.sa_mask = signals_;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&machine_signals, signal) == 1) {
      sigaddset(&action_.sa_mask, signal);
    }
  }
  action_.sa_flags = SA_RESTART;  // a stop or a returning handler leaves the program going
  for (int signal = 1; signal < NSIG; ++signal) {
    replaced_[signal] = false;
    if (sigismember(&signals_, signal) != 1) {
      continue;
    }
    sigaction(signal, nullptr, &previous_[signal]);
    // An ignored signal changes nothing, so the terminal stays the keyboard.
    if (ignored(previous_[signal]) && signal != SIGCONT) {
      continue;
    }
    sigaction(signal, &action_, nullptr);
    replaced_[signal] = true;
  }
  installed_ = true;
}

void TerminalSignalChain::remove() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (replaced_[signal]) {
      sigaction(signal, &previous_[signal], nullptr);
      replaced_[signal] = false;
    }
  }
  installed_ = false;
}

// The course the signal would have taken without the keyboard: the earlier handler, or the
// default action (ending the process, or stopping it until SIGCONT).
void TerminalSignalChain::pass_on(int signal) noexcept {
  sigset_t just_this{};
  sigemptyset(&just_this);
  sigaddset(&just_this, signal);
  sigaction(signal, &previous_[signal], nullptr);
  raise(signal);  // blocked while this handler runs: it waits for the unblock
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  pthread_sigmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal, &action_, nullptr);
}

void TerminalSignalChain::on_signal(int signal) {
  const int saved_errno = errno;
  TerminalSignalChain& chain = *installed_chain;
  if (signal == SIGCONT) {
    // The process goes on: in the foreground the terminal is the keyboard again, in the
    // background it is not the process's to change.
    chain.owner_->take_terminal_again();
    if (has_handler_function(chain.previous_[signal])) {
      chain.pass_on(signal);
    }
  } else {
    chain.owner_->give_terminal_back();
    chain.pass_on(signal);
    // Still here: a stop has ended, or an earlier handler returned.
    chain.owner_->take_terminal_again();
  }
  errno = saved_errno;
}

}  // namespace sim
