# The picture tests' run (cmake/BlitmarkPictureTestRun.cmake) as a user meets its failures, with
# a stand-in program that writes a chosen PNG as its frame: a picture that differs is said on one
# line with its difference, one of another size with both sizes and no difference that does not
# exist, and WRITE_EXPECTED into a folder not made yet writes the picture there and says so where
# ctest shows it, by failing.
foreach(variable RUN_SCRIPT DIFF REPLAY PICTURE OTHER_PICTURE OTHER_SIZE WORK_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "picture_test_run_test.cmake needs -D${variable}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/expected")
file(COPY_FILE "${PICTURE}" "${WORK_DIR}/expected/frame-20.png")

# The run with the stand-in drawing `drawn` as frame 20; its status and what it said.
function(run_with drawn expected write_expected status_out said_out)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=/bin/sh" "-DREPLAY=${REPLAY}"
      "-DFRAMES=20" "-DEXPECTED=${expected}" "-DWORK_DIR=${WORK_DIR}/run" "-DDIFF=${DIFF}"
      "-DWRITE_EXPECTED=${write_expected}" -P "${RUN_SCRIPT}" -- -c "cp '${drawn}' frame-20.png"
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  set(${status_out} "${status}" PARENT_SCOPE)
  set(${said_out} "${said}" PARENT_SCOPE)
endfunction()

run_with("${OTHER_PICTURE}" "${WORK_DIR}/expected" OFF status said)
if(status EQUAL 0 OR NOT said MATCHES "frame 20: [0-9]+ of 76800 pixels differ, the first at \\([0-9]+, [0-9]+\\): #[0-9a-f]+ expected, #[0-9a-f]+ drawn; the difference: [^\n]*frame-20-difference\\.png\n"
    OR NOT EXISTS "${WORK_DIR}/run/frame-20-difference.png")
  message(FATAL_ERROR "a picture that differs was not said on one line with its difference (${status}):\n${said}")
endif()

run_with("${OTHER_SIZE}" "${WORK_DIR}/expected" OFF status said)
if(status EQUAL 0 OR NOT said MATCHES "frame 20: the picture is [0-9]+ x [0-9]+, the one expected 320 x 240\n"
    OR said MATCHES "difference" OR EXISTS "${WORK_DIR}/run/frame-20-difference.png")
  message(FATAL_ERROR "a picture of another size was not said as that alone (${status}):\n${said}")
endif()

set(missing "${WORK_DIR}/not made/yet")
run_with("${PICTURE}" "${missing}" ON status said)
if(status EQUAL 0 OR NOT EXISTS "${missing}/frame-20.png"
    OR NOT said MATCHES "frame 20: no expected picture yet; written to [^\n]*/not made/yet/frame-20\\.png\n"
    OR NOT said MATCHES "look at each picture written, then take WRITE_EXPECTED out of the test")
  message(FATAL_ERROR "WRITE_EXPECTED into a folder not made yet (${status}):\n${said}")
endif()
run_with("${PICTURE}" "${missing}" ON status said)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the run after WRITE_EXPECTED wrote its picture failed (${status}):\n${said}")
endif()
