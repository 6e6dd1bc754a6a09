# Makes the Debian package of the build as `cpack -G DEB` does, into a folder of the test's own,
# reads its control fields, extracts it there with dpkg-deb (installing nothing on the host) and
# checks that it holds the whole installation: the program runs from it, and the first program
# of the library's document builds with its pkg-config file and runs.
foreach(variable BINARY_DIR FIRST_PROGRAM_DIR SOURCE_DIR WORK_DIR CXX_COMPILER VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "debian_package_test.cmake needs -D${variable}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
get_filename_component(cmake_bin_dir "${CMAKE_COMMAND}" DIRECTORY)
find_program(CPACK_PROGRAM cpack HINTS "${cmake_bin_dir}" REQUIRED)
find_program(DPKG_DEB_PROGRAM dpkg-deb REQUIRED)
find_program(PKG_CONFIG_PROGRAM pkg-config REQUIRED)

execute_process(COMMAND "${CPACK_PROGRAM}" -G DEB --config "${BINARY_DIR}/CPackConfig.cmake"
    -B "${WORK_DIR}/out"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB package "${WORK_DIR}/out/*.deb")
if(NOT status EQUAL 0 OR NOT package)
  message(FATAL_ERROR "cpack -G DEB ended with ${status} and made no package:\n${output}")
endif()
get_filename_component(name "${package}" NAME)
if(NOT name MATCHES "^blitmark_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "the package is named ${name}")
endif()

function(control_field field result)
  execute_process(COMMAND "${DPKG_DEB_PROGRAM}" --field "${package}" ${field}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${result} "${value}" PARENT_SCOPE)
endfunction()
control_field(Package package_name)
control_field(Version package_version)
control_field(Depends depends)
if(NOT package_name STREQUAL "blitmark" OR NOT package_version STREQUAL "${VERSION}")
  message(FATAL_ERROR "the package is ${package_name} ${package_version}")
endif()
# dpkg-shlibdeps names the shared libraries of the program and of the monitor's window.
foreach(library libc6 libstdc\\+\\+6 libpng16-16 libsdl2-2\\.0-0 libavcodec)
  if(NOT depends MATCHES "(^|, )${library}")
    message(FATAL_ERROR "the package does not depend on ${library}: Depends: ${depends}")
  endif()
endforeach()

set(root "${WORK_DIR}/root")
execute_process(COMMAND "${DPKG_DEB_PROGRAM}" -x "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
foreach(file
    usr/bin/blitmark
    usr/lib/blitmark/blitmark-monitor
    usr/share/man/man1/blitmark.1
    usr/share/doc/blitmark/copyright
    usr/lib/libblitmark_library.a
    usr/lib/libblitmark_platform.a
    usr/include/library/key_events.h
    usr/include/platform/video_window.h
    usr/lib/cmake/blitmark/blitmarkConfig.cmake
    usr/lib/cmake/blitmark/blitmarkTargets.cmake
    usr/lib/pkgconfig/blitmark.pc)
  if(NOT EXISTS "${root}/${file}")
    message(FATAL_ERROR "the package has no /${file}")
  endif()
endforeach()
file(READ "${SOURCE_DIR}/LICENSE" licence)
file(READ "${root}/usr/share/doc/blitmark/copyright" packaged_licence)
if(NOT packaged_licence STREQUAL licence)
  message(FATAL_ERROR "the package's copyright is not the licence of the tree")
endif()

# The program reproduces a result, which powers no machine on.
execute_process(COMMAND "${root}/usr/bin/blitmark" -w110 -r101
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "Timing results: 110 frames, 1\\.57 seconds")
  message(FATAL_ERROR "the packaged blitmark -w110 -r101 ended with ${status}:\n${output}")
endif()

# The package's pkg-config file finds the package's own headers and libraries where they are.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${root}/usr/lib/pkgconfig"
    "${PKG_CONFIG_PROGRAM}" --cflags --libs blitmark
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra_flags UNIX_COMMAND "${EXTRA_FLAGS}")
execute_process(COMMAND "${CXX_COMPILER}" ${extra_flags} "${FIRST_PROGRAM_DIR}/bands.cpp" ${flags}
    -o "${WORK_DIR}/bands"
  RESULT_VARIABLE status ERROR_VARIABLE compiler_output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the first program did not build on the package:\n${compiler_output}")
endif()
execute_process(COMMAND "${WORK_DIR}/bands"
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "pixel (100, 10) has colour 2\n")
  message(FATAL_ERROR "the first program built on the package ended with ${status}: ${output}")
endif()
