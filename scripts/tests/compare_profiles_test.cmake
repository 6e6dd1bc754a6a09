# Runs scripts/compare-profiles on a stand-in for blitmark that prints a known report for each
# profile: the table has every profile in order with its figures, the chart is a PNG of the size
# drawn, and a run that fails ends the script with the status said.
foreach(variable SCRIPT FAKE_PROGRAM WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "compare_profiles_test.cmake needs -D${variable}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(chart "${WORK_DIR}/chart.png")

execute_process(COMMAND "${SCRIPT}" --program "${FAKE_PROGRAM}" "${chart}"
  RESULT_VARIABLE status OUTPUT_VARIABLE table ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "compare-profiles ended with ${status}:\n${table}${errors}")
endif()
string(REGEX REPLACE "\n$" "" table_lines "${table}")
string(REPLACE "\n" ";" table_lines "${table_lines}")
set(expected_lines
  "^profile +bus +write MB/s +read MB/s +frames \\(write / read\\)$"
  "^vlb +32-bit VESA local bus, 33\\.3 MHz +40\\.73 +11\\.09 +110 / 101$"
  "^host +none: the host's own speed +- +- +0 / 0$"
  "^isa8 +8-bit ISA, 8\\.33 MHz +1\\.27 +1\\.27 +3530 / 880$"
  "^isa16 +16-bit ISA, 8\\.33 MHz +5\\.09 +3\\.81 +880 / 294$"
  "^pci +32-bit PCI, 33\\.3 MHz +61\\.37 +10\\.18 +73 / 110$")
list(LENGTH table_lines count)
list(LENGTH expected_lines expected_count)
if(NOT count EQUAL expected_count)
  message(FATAL_ERROR "the table has ${count} lines, not ${expected_count}:\n${table}")
endif()
foreach(index RANGE 1 ${count})
  math(EXPR index "${index} - 1")
  list(GET table_lines ${index} line)
  list(GET expected_lines ${index} pattern)
  if(NOT line MATCHES "${pattern}")
    message(FATAL_ERROR "table line ${index} is \"${line}\", not ${pattern}:\n${table}")
  endif()
endforeach()

# A PNG's signature, then the IHDR chunk with the width and the height (800 x 450).
file(READ "${chart}" header LIMIT 24 HEX)
if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452000003200000....$")
  message(FATAL_ERROR "the chart is no PNG 800 pixels wide: ${header}")
endif()
string(SUBSTRING "${header}" 40 8 height)
if(NOT height STREQUAL "000001c2")
  message(FATAL_ERROR "the chart is not 450 pixels high: ${header}")
endif()

# The profiles are the program's own: one that does not name them is not measured at all.
execute_process(COMMAND "${SCRIPT}" --program /bin/false
  RESULT_VARIABLE status OUTPUT_VARIABLE table ERROR_VARIABLE errors)
if(status EQUAL 0 OR NOT errors MATCHES "/bin/false did not name its machine profiles \\(status 1\\)")
  message(FATAL_ERROR "a program that names no profile gave status ${status}: ${table}${errors}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env FAKE_BLITMARK_FAILS_UNDER=isa16
    "${SCRIPT}" --program "${FAKE_PROGRAM}"
  RESULT_VARIABLE status OUTPUT_VARIABLE table ERROR_VARIABLE errors)
if(status EQUAL 0 OR NOT errors MATCHES "under BLITMARK_MACHINE=isa16 ended with status 1")
  message(FATAL_ERROR "a run that fails gave status ${status}: ${table}${errors}")
endif()
