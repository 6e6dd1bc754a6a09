#include "sim/terminal/terminal_keyboard.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sim/terminal/terminal_sequences.h"

namespace sim {

bool TerminalKeyboard::start(pthread_t main_thread, int signal, const sigset_t& machine_signals) {
  // The key sequences of the terminal in use, read before its reader starts.
  load_terminal_sequences(std::getenv("TERM"));
  if (running_) {
    return true;
  }
  // A process in the background of its terminal leaves it alone: changing its mode would stop
  // the process with SIGTTOU.
  if (declined_ || isatty(STDIN_FILENO) != 1 || !terminal_in_foreground()) {
    return false;
  }
  // The claim comes before the mode is saved: a terminal another run has made raw is not the
  // mode to put back. A terminal device that cannot be opened again (no permission) cannot be
  // claimed, and is taken all the same.
  if (lock_.claim() == TerminalLock::Claim::another_run) {
    declined_ = true;
    say_once(
        "blitmark: the terminal is another run's keyboard, so it is not the keyboard in this "
        "run\n",
        said_another_run_);
    return false;
  }
  if (!mode_.save()) {
    lock_.release();
    return false;
  }
  chain_.install(machine_signals, *this);
  TerminalMode::Taken taken = TerminalMode::Taken::background;
  {
    const SignalsBlocked blocked(chain_.signals());
    active_ = 1;
    running_ = reader_.start(ring_, main_thread, signal);
    if (running_) {
      taken = take_terminal();
    }
  }
  if (running_ && taken == TerminalMode::Taken::yes) {
    return true;
  }
  stop();
  if (taken == TerminalMode::Taken::typed_ahead_left) {
    declined_ = true;
    say_once(
        "blitmark: keys typed ahead are left for the shell, so the terminal is not the "
        "keyboard in this run\n",
        said_typed_ahead_left_);
  }
  return false;
}

void TerminalKeyboard::stop() {
  declined_ = false;
  {
    const SignalsBlocked blocked(chain_.signals());
    active_ = 0;
    if (running_) {
      reader_.stop();
      running_ = false;
    }
    put_terminal_back(Caller::main_line);
    if (chain_.installed()) {
      chain_.remove();
    }
  }
  // In the background the terminal may still be marked raw: the claim stays with it.
  if (!mode_.marked_raw()) {
    lock_.release();
  }
}

void TerminalKeyboard::reset() {
  stop();
  reader_.forget_interrupt_keys();
  said_typed_ahead_left_ = false;
  said_another_run_ = false;
  set_test_hooks({});
}

void TerminalKeyboard::leave_to_parent() noexcept {
  running_ = false;
  active_ = 0;
  mode_.leave_to_parent();
  reader_.leave_to_parent();
  lock_.leave_to_parent();
}

void TerminalKeyboard::set_test_hooks(const TestHooks& hooks) noexcept {
  hooks_ = hooks;
  mode_.refuse_giving_back(hooks.refuse_giving_back);
}

void TerminalKeyboard::give_terminal_back() noexcept {
  put_terminal_back(Caller::signal_handler);
}

void TerminalKeyboard::take_terminal_again() noexcept {
  if (active_ != 0) {
    take_terminal();
  }
}

// Called with the terminal signals blocked: on the main line explicitly, in a handler by its
// mask; SIGTTOU among them, so a change never stops the process.
void TerminalKeyboard::put_terminal_back(Caller caller) noexcept {
  if (!mode_.marked_raw()) {
    return;
  }
  reader_.hold();
  // In the background the terminal is the foreground job's: left alone, the mark kept for a
  // return to the foreground.
  if (!terminal_in_foreground()) {
    return;
  }
  mode_.give_back_typed_ahead();
  if (caller == Caller::main_line && hooks_.before_restore != nullptr) {
    hooks_.before_restore(chain_.signals());
  }
  mode_.restore();
}

TerminalMode::Taken TerminalKeyboard::take_terminal() noexcept {
  const TerminalMode::Taken taken = mode_.take();
  if (taken == TerminalMode::Taken::yes) {
    reader_.release();
    if (hooks_.after_take != nullptr) {
      hooks_.after_take();
    }
  }
  return taken;
}

void TerminalKeyboard::say_once(const char* message, bool& said) {
  if (!said) {
    std::fputs(message, stderr);
    said = true;
  }
}

}  // namespace sim
