# A program built on the library carries no large initial state: no object in its initialised
# data (nm's `d` and `D`) is over 64 KB, as the machine and its buffers are made at power-on.
#
#   cmake -DNM=<nm> -DPROGRAMS="<program>;..." -P initial_state_test.cmake
set(largest_allowed 65536)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${NM} -S -C ${program}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${program}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  set(seen 0)
  set(large 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-f]+ ([0-9a-f]+) ([dD]) (.*)$")
      math(EXPR seen "${seen} + 1")
      math(EXPR size "0x${CMAKE_MATCH_1}")
      if(size GREATER largest_allowed)
        math(EXPR large "${large} + 1")
        message(SEND_ERROR "${program}: ${CMAKE_MATCH_3} is ${size} bytes of initialised data")
      endif()
    endif()
  endforeach()
  # A program with no initialised object at all would mean nm's lines were not read.
  if(seen EQUAL 0)
    message(FATAL_ERROR "${program}: no initialised data object in nm's lines")
  endif()
  if(large EQUAL 0)
    message(STATUS "${program}: ${seen} initialised data objects, none over ${largest_allowed} bytes")
  endif()
endforeach()
