# Every file named *_test.cpp in a tests folder becomes one GoogleTest executable, linked with the
# library, the platform and the simulated PC's test controls.
function(blitmark_add_tests folder)
  file(GLOB test_sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  file(GLOB helper_sources CONFIGURE_DEPENDS "${folder}/support/*.cpp")
  foreach(source IN LISTS test_sources)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}" ${helper_sources})
    target_link_libraries(${name} PRIVATE blitmark_library blitmark_sim_testing GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE "${folder}")
    target_compile_definitions(${name} PRIVATE
      BLITMARK_EXECUTABLE="$<TARGET_FILE:blitmark>"
      BLITMARK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      BLITMARK_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_dependencies(${name} blitmark)
    # A test that runs the machine in real time runs alone: the load of the tests beside it
    # would make its timer signals late, which the real machine's interrupts never are.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
    file(READ "${source}" text)
    string(FIND "${text}" "Clock::real" real_time)
    set(alone "")
    if(NOT real_time EQUAL -1)
      set(alone RUN_SERIAL TRUE)
    endif()
    # The machine's own speed unless a test asks for a bus: the programs that tests run as
    # children measure in a moment.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 600 ENVIRONMENT BLITMARK_MACHINE=host ${alone})
  endforeach()
endfunction()
