#include "exit_functions.h"

namespace dos_runtime {

namespace {

// One of the two kinds: atexit's plain functions, or a destructor and its object.
struct ExitFunction {
  void (*plain)();
  void (*with_argument)(void*);
  void* argument;
};

// The C standard's minimum of 32 registrations.
ExitFunction exit_functions[32];
int exit_function_count = 0;

}  // namespace

bool at_exit(void (*function)(void*), void* argument) {
  if (exit_function_count == static_cast<int>(sizeof exit_functions / sizeof exit_functions[0])) {
    return false;
  }
  exit_functions[exit_function_count++] = {nullptr, function, argument};
  return true;
}

bool at_exit(void (*function)()) {
  if (exit_function_count == static_cast<int>(sizeof exit_functions / sizeof exit_functions[0])) {
    return false;
  }
  exit_functions[exit_function_count++] = {function, nullptr, nullptr};
  return true;
}

void run_exit_functions() {
  // A function that calls exit again finds the ones before it still to run, and none twice.
  while (exit_function_count > 0) {
    const ExitFunction entry = exit_functions[--exit_function_count];
    if (entry.plain != nullptr) {
      entry.plain();
    } else {
      entry.with_argument(entry.argument);
    }
  }
}

}  // namespace dos_runtime

// The C++ ABI's registration of a static object's destructor.
extern "C" int __cxa_atexit(void (*destructor)(void*), void* object, void*) {
  return dos_runtime::at_exit(destructor, object) ? 0 : -1;
}

extern "C" {
void* __dso_handle = nullptr;
}
