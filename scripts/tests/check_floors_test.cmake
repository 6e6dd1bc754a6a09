# Runs scripts/check-floors on this tree, which must pass, and on small trees made from the
# tree's own floors' table, each with one include that goes up, which it must name and refuse.
foreach(variable SCRIPT SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_floors_test.cmake needs -D${variable}=...")
  endif()
endforeach()
find_program(python python3 REQUIRED)

execute_process(COMMAND "${python}" "${SCRIPT}" --tree "${SOURCE_DIR}"
  RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the tree's floors include upwards (${status}):\n${found}${errors}")
endif()

# Each case: the file made, what it includes, and whether the script is to refuse it.
set(cases
  "core/clock.h|sim/core/bus.h|accepted"
  "machine/machine.h|sim/core/clock.h|accepted"
  "display/display.h|sim/vga/raster.h|accepted"
  "vga/vga.h|sim/display/display.h|accepted"
  "implementation/platform_implementation/memory.h|platform/memory.h|accepted"
  "core/clock.h|sim/machine/machine.h|refused"
  "vga/raster.h|sim/display/display.h|refused"
  "display/display.h|sim/vga/vga.h|refused"
  "dpmi/dpmi_host.h|platform/handler.h|refused"
  "implementation/platform_implementation/processor.h|sim/core/cpu.h|refused")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 file)
  list(GET case 1 included)
  list(GET case 2 expected)
  set(tree "${WORK_DIR}/tree")
  file(REMOVE_RECURSE "${tree}")
  file(COPY "${SOURCE_DIR}/docs/architecture.md" DESTINATION "${tree}/docs")
  file(WRITE "${tree}/platform/sim/${file}" "#pragma once\n\n#include \"${included}\"\n")
  execute_process(COMMAND "${python}" "${SCRIPT}" --tree "${tree}"
    RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE errors)
  if(expected STREQUAL "accepted" AND NOT status EQUAL 0)
    message(FATAL_ERROR "${file} including ${included} is refused (${status}):\n${found}${errors}")
  endif()
  if(expected STREQUAL "refused" AND (NOT status EQUAL 1 OR NOT found MATCHES
      "platform/sim/${file}:3: includes ${included}"))
    message(FATAL_ERROR "${file} including ${included} is not refused (${status}):\n${found}${errors}")
  endif()
endforeach()
