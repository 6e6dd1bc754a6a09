# One picture test (BlitmarkPictureTest.cmake): the program run with its recording, the pictures
# of its frames compared with those expected. The program's arguments follow "--".
foreach(variable PROGRAM REPLAY FRAMES EXPECTED WORK_DIR DIFF)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "BlitmarkPictureTestRun.cmake needs -D${variable}=...")
  endif()
endforeach()

set(arguments)
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    list(APPEND arguments "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator ON)
  endif()
endforeach()

# The recording names the machine profile it was made on, which the replay must run on.
if(NOT EXISTS "${REPLAY}")
  message(FATAL_ERROR "no recording ${REPLAY}")
endif()
file(STRINGS "${REPLAY}" profile_line REGEX "^profile " LIMIT_COUNT 1)
string(REGEX REPLACE "^profile +" "" profile "${profile_line}")

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env
    "BLITMARK_REPLAY=${REPLAY}" "BLITMARK_FRAMES=${FRAMES}" "BLITMARK_MACHINE=${profile}"
    BLITMARK_SPEED=max --unset=BLITMARK_RECORD --unset=BLITMARK_DISPLAY --unset=BLITMARK_CAPTURE
    --unset=BLITMARK_SCREENSHOT --unset=BLITMARK_TRACE --unset=BLITMARK_VGA_STATE
    "${PROGRAM}" ${arguments}
  WORKING_DIRECTORY "${WORK_DIR}"
  INPUT_FILE /dev/null
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${status}:\n${errors}")
endif()

# What went wrong, one line a frame, and the pictures written as expected ones: a text, not a
# list, as the lines hold semicolons of their own.
string(REPLACE "," ";" frames "${FRAMES}")
set(failures "")
set(written "")
foreach(frame IN LISTS frames)
  set(picture "${WORK_DIR}/frame-${frame}.png")
  set(expected "${EXPECTED}/frame-${frame}.png")
  if(NOT EXISTS "${picture}")
    string(APPEND failures "frame ${frame}: no picture. ${errors}\n")
    continue()
  endif()
  if(NOT EXISTS "${expected}")
    if(WRITE_EXPECTED)
      file(MAKE_DIRECTORY "${EXPECTED}")
      file(COPY_FILE "${picture}" "${expected}" RESULT copied)
      if(NOT copied STREQUAL "0")
        string(APPEND failures "frame ${frame}: cannot write ${expected}: ${copied}\n")
      else()
        string(APPEND written "frame ${frame}: no expected picture yet; written to ${expected}\n")
      endif()
    else()
      string(APPEND failures
        "frame ${frame}: no expected picture ${expected} (WRITE_EXPECTED writes it)\n")
    endif()
    continue()
  endif()
  set(difference "${WORK_DIR}/frame-${frame}-difference.png")
  execute_process(COMMAND "${DIFF}" "${expected}" "${picture}" "${difference}"
    RESULT_VARIABLE compared OUTPUT_VARIABLE said ERROR_VARIABLE diff_errors
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(compared EQUAL 1)
    # A picture of another size has no difference to show; the comparison writes none.
    if(EXISTS "${difference}")
      string(APPEND failures "frame ${frame}: ${said}; the difference: ${difference}\n")
    else()
      string(APPEND failures "frame ${frame}: ${said}\n")
    endif()
  elseif(NOT compared EQUAL 0)
    string(APPEND failures "frame ${frame}: ${diff_errors}\n")
  endif()
endforeach()

# Pictures written as expected ones fail the run, so that ctest shows which, to be looked at
# before they are kept; the next run compares with them.
if(written)
  string(APPEND failures "${written}"
    "look at each picture written, then take WRITE_EXPECTED out of the test\n")
endif()
# Said as they are (an error's message would be wrapped into lines of its own), then the run
# fails.
if(failures)
  string(REGEX REPLACE "\n$" "" failures "${failures}")
  message(NOTICE "${failures}")
  message(FATAL_ERROR "the picture test did not pass")
endif()
