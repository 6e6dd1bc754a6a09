// The program that the terminal tests run on a pseudo-terminal: it powers the machine on in real
// time with the terminal as the keyboard, takes vector 9, says "ready" and then does what its one
// argument asks:
//   keys     waits for six scan codes and prints them in hexadecimal
//   count    prints "typed <n>" each time the count of scan codes changes, until a signal
//   leave    gives vector 9 back to the system's handler, says "left" and waits for a signal
//   exit     waits for a key, then leaves through exit()
//   crash    waits for a key, then raises SIGSEGV
//   usr2     waits for SIGUSR2, which its own handler takes, and then returns from main
//   refused  as on a kernel that refuses TIOCSTI: takes vector 9 twice, giving it back between,
//            says "left" and returns from main
//   other    waits for a signal (the tests name the signal they send)
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "keyboard_ports.h"
#include "platform/dpmi.h"
#include "platform/ports.h"
#include "sim/testing/testing.h"

namespace {

namespace testing_sim = sim::testing;

std::atomic<std::uint8_t> typed[64] = {};
std::atomic<int> typed_count{0};

void keyboard_handler() {
  const std::uint8_t byte = platform::in_byte(keyboard::data_port);
  keyboard::acknowledge();
  const int n = typed_count.load(std::memory_order_relaxed);
  if (n < 64) {
    typed[n].store(byte, std::memory_order_relaxed);
    typed_count.store(n + 1, std::memory_order_relaxed);
  }
  platform::out_byte(0x20, 0x20);
}

volatile std::sig_atomic_t usr2_taken = 0;

void on_usr2(int) {
  usr2_taken = 1;
}

[[noreturn]] void exit_from_deep_inside() {
  std::exit(3);
}

}  // namespace

int main(int argument_count, char* argument_list[]) {
  if (argument_count != 2) {
    std::fprintf(stderr,
                 "usage: terminal_child keys|count|leave|exit|crash|usr2|refused|<signal>\n");
    return 2;
  }
  const std::string mode = argument_list[1];
  if (mode == "usr2") {
    std::signal(SIGUSR2, on_usr2);
  }
  testing_sim::power_on({.clock = sim::Clock::Kind::real, .terminal_keyboard = true});
  if (mode == "refused") {
    testing_sim::refuse_giving_back_typed_ahead();
  }
  const platform::HandlerAddress saved = platform::dpmi_get_protected_mode_vector(9);
  const platform::HandlerAddress own{.selector = platform::program_code_selector(),
                                     .entry = keyboard_handler};
  platform::dpmi_set_protected_mode_vector(9, own);
  std::printf("ready\n");
  std::fflush(stdout);
  if (mode == "keys") {
    while (typed_count.load() < 6) {
    }
    for (int i = 0; i < typed_count.load(); ++i) {
      std::printf("%02x ", typed[i].load());
    }
    std::printf("\n");
    std::fflush(stdout);
  } else if (mode == "count") {
    const timespec moment{.tv_sec = 0, .tv_nsec = 1'000'000};
    for (int shown = 0;;) {
      const int count = typed_count.load();
      if (count != shown) {
        shown = count;
        std::printf("typed %d\n", count);
        std::fflush(stdout);
      }
      nanosleep(&moment, nullptr);
    }
  } else if (mode == "leave") {
    platform::dpmi_set_protected_mode_vector(9, saved);
    std::printf("left\n");
    std::fflush(stdout);
    pause();
  } else if (mode == "usr2") {
    const timespec moment{.tv_sec = 0, .tv_nsec = 1'000'000};
    while (usr2_taken == 0) {
      nanosleep(&moment, nullptr);
    }
  } else if (mode == "refused") {
    platform::dpmi_set_protected_mode_vector(9, saved);
    platform::dpmi_set_protected_mode_vector(9, own);
    platform::dpmi_set_protected_mode_vector(9, saved);
    std::printf("left\n");
    std::fflush(stdout);
  } else if (mode == "exit" || mode == "crash") {
    while (typed_count.load() == 0) {  // a key from the parent once it has seen the raw mode
    }
    if (mode == "exit") {
      exit_from_deep_inside();
    }
    raise(SIGSEGV);
  } else {
    pause();  // until the parent's signal
  }
  return 0;
}
