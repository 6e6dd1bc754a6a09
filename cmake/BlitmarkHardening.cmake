# The hardening that Debian's own packages are built with: checked string and memory functions,
# a stack protector, and the relocations made read-only before the program starts. None of them
# touches the machine's signal paths: a handler runs on the thread's own stack, whose canary the
# stack protector checks as it checks any other function's. The sanitizer build goes without the
# checked functions, which AddressSanitizer does itself.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  if(NOT BLITMARK_SANITIZE)
    # The checked functions need the optimiser: a Debug build would warn that they are off.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_compile_options(-fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
