# Every file named *_test.cpp in a tests folder becomes one GoogleTest executable, linked with the
# library, the platform and the simulated PC's test controls. The library's private headers (its
# VGA registers, the keyboard's ports) are visible to the tests, which use the library's own, and
# so is what the tests share to run child processes (test_support/).
function(blitmark_add_tests folder)
  file(GLOB test_sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  file(GLOB helper_sources CONFIGURE_DEPENDS "${folder}/support/*.cpp")
  foreach(source IN LISTS test_sources)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}" ${helper_sources})
    target_link_libraries(${name} PRIVATE blitmark_library blitmark_sim_testing blitmark_test_support
      GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE "${folder}" "${PROJECT_SOURCE_DIR}/library/src")
    target_compile_definitions(${name} PRIVATE
      BLITMARK_EXECUTABLE="$<TARGET_FILE:blitmark>"
      BLITMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      BLITMARK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_dependencies(${name} blitmark)
    blitmark_discover_tests(${name})
  endforeach()
endfunction()

# The tests of one GoogleTest executable, each named by its case (a parameterised case by the
# name its instantiation gives it, not by a dump of its parameter).
#
# A test whose suite name ends in RealTime runs the machine in real time, itself or as a program
# it starts: it runs alone, because the load of the tests beside it would make its timer signals
# late, which the real machine's interrupts never are.
#
# Every test runs the machine on the host's own bus unless it asks for another profile, so that
# the programs tests start as children measure in a moment.
function(blitmark_discover_tests target)
  set(discovery DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  set(properties TIMEOUT 600 ENVIRONMENT BLITMARK_MACHINE=host)
  gtest_discover_tests(${target} ${discovery} TEST_FILTER "-*RealTime.*"
    PROPERTIES ${properties})
  gtest_discover_tests(${target} ${discovery} TEST_FILTER "*RealTime.*"
    PROPERTIES ${properties} RUN_SERIAL TRUE)
endfunction()
