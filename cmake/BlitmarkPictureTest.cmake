# Picture tests of programs built on the library:
#
#   blitmark_add_picture_test(NAME <name> COMMAND <program> [<argument>...]
#                             REPLAY <recording> FRAMES <frame>... EXPECTED <directory>
#                             [WRITE_EXPECTED])
#
# adds a test that runs the program unpaced with the keys of the recording (BLITMARK_REPLAY, on
# the machine profile that the recording names, BLITMARK_SPEED=max), takes the pictures of the
# frames given (BLITMARK_FRAMES: frame 1 is the first graphics frame of the run) and compares each
# with <directory>/frame-<n>.png. A picture that differs fails the test with the frame, the number
# of pixels that differ and a PNG of the difference (in the test's folder of the build tree,
# frame-<n>-difference.png). <program> is a target or a path; relative paths are taken from the
# current source directory. With WRITE_EXPECTED, an expected picture that does not exist yet is
# written from the run (its directory made if need be), and the test fails saying which pictures
# it wrote, so that ctest shows them: look at each before you commit it. The next run compares
# with them. A picture of another size than the expected one is said with both sizes.

set(BLITMARK_PICTURE_TEST_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/BlitmarkPictureTestRun.cmake")

function(blitmark_add_picture_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "WRITE_EXPECTED" "NAME;REPLAY;EXPECTED" "COMMAND;FRAMES")
  foreach(needed NAME COMMAND REPLAY FRAMES EXPECTED)
    if(NOT arg_${needed})
      message(FATAL_ERROR "blitmark_add_picture_test needs ${needed}")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "blitmark_add_picture_test: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(frame IN LISTS arg_FRAMES)
    if(NOT frame MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "blitmark_add_picture_test: frame ${frame} is not a frame number")
    endif()
  endforeach()

  list(POP_FRONT arg_COMMAND program)
  if(TARGET ${program})
    set(program "$<TARGET_FILE:${program}>")
  endif()
  cmake_path(ABSOLUTE_PATH arg_REPLAY BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  cmake_path(ABSOLUTE_PATH arg_EXPECTED BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  list(JOIN arg_FRAMES "," frames)
  set(write_expected OFF)
  if(arg_WRITE_EXPECTED)
    set(write_expected ON)
  endif()

  add_test(NAME ${arg_NAME}
    COMMAND "${CMAKE_COMMAND}"
      "-DPROGRAM=${program}"
      "-DREPLAY=${arg_REPLAY}"
      "-DFRAMES=${frames}"
      "-DEXPECTED=${arg_EXPECTED}"
      "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}"
      "-DDIFF=$<TARGET_FILE:blitmark::picture-diff>"
      "-DWRITE_EXPECTED=${write_expected}"
      -P "${BLITMARK_PICTURE_TEST_SCRIPT}" -- ${arg_COMMAND})
endfunction()
