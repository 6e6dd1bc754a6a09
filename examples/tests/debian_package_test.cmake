# Makes the Debian packages of the build as `cpack -G DEB` does, into a folder of the test's own,
# reads their control fields, extracts them there with dpkg-deb (installing nothing on the host)
# and checks that they hold the whole installation, split as Debian splits a library: the program
# runs from the first, and the first program of the library's document builds with the second's
# pkg-config file and runs. The packages stay in the folder for the lintian test.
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
file(GLOB packages "${WORK_DIR}/out/*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 2)
  message(FATAL_ERROR "cpack -G DEB ended with ${status} and made ${count} packages:\n${output}")
endif()
file(GLOB program_package "${WORK_DIR}/out/blitmark_${VERSION}_*.deb")
file(GLOB dev_package "${WORK_DIR}/out/libblitmark-dev_${VERSION}_*.deb")
if(NOT program_package OR NOT dev_package)
  message(FATAL_ERROR "the packages are named ${packages}")
endif()

function(control_field package field result)
  execute_process(COMMAND "${DPKG_DEB_PROGRAM}" --field "${package}" ${field}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${result} "${value}" PARENT_SCOPE)
endfunction()
control_field("${program_package}" Package name)
control_field("${program_package}" Version version)
control_field("${program_package}" Depends depends)
if(NOT name STREQUAL "blitmark" OR NOT version STREQUAL "${VERSION}")
  message(FATAL_ERROR "the program's package is ${name} ${version}")
endif()
# dpkg-shlibdeps names the shared libraries of the program and of the monitor's window.
foreach(library libc6 libstdc\\+\\+6 libpng16-16 libsdl2-2\\.0-0 libavcodec)
  if(NOT depends MATCHES "(^|, )${library}")
    message(FATAL_ERROR "blitmark does not depend on ${library}: Depends: ${depends}")
  endif()
endforeach()
control_field("${dev_package}" Package name)
control_field("${dev_package}" Depends depends)
if(NOT name STREQUAL "libblitmark-dev" OR NOT depends MATCHES "(^|, )blitmark \\(= ${VERSION}\\)")
  message(FATAL_ERROR "the library's package is ${name}, depending on ${depends}")
endif()

# Each package holds its own part and nothing of the other's.
function(check_package package root)
  execute_process(COMMAND "${DPKG_DEB_PROGRAM}" -x "${package}" "${root}"
    COMMAND_ERROR_IS_FATAL ANY)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS "${root}/${file}")
      message(FATAL_ERROR "${package} has no /${file}")
    endif()
  endforeach()
endfunction()
set(program_root "${WORK_DIR}/program")
check_package("${program_package}" "${program_root}"
  usr/bin/blitmark
  usr/lib/blitmark/blitmark-monitor
  usr/share/man/man1/blitmark.1.gz
  usr/share/doc/blitmark/copyright
  usr/share/doc/blitmark/changelog.gz)
set(dev_root "${WORK_DIR}/dev")
file(GLOB_RECURSE nothing_here "${program_root}/*.a" "${program_root}/*.h")
if(nothing_here)
  message(FATAL_ERROR "the program's package holds development files: ${nothing_here}")
endif()
check_package("${dev_package}" "${dev_root}"
  usr/include/blitmark/library/key_events.h
  usr/include/blitmark/platform/video_window.h
  usr/include/blitmark/platform_implementation/video_window.h
  usr/lib/blitmark/blitmark-picture-diff
  usr/share/doc/libblitmark-dev/copyright
  usr/share/doc/libblitmark-dev/changelog.gz
  usr/share/doc/libblitmark-dev/library.md
  usr/share/doc/libblitmark-dev/examples/bands/bands.cpp)
foreach(pattern lib/*/libblitmark_library.a lib/*/libblitmark_platform.a
    lib/*/cmake/blitmark/blitmarkConfig.cmake lib/*/pkgconfig/blitmark.pc)
  file(GLOB found "${dev_root}/usr/${pattern}")
  if(NOT found)
    message(FATAL_ERROR "libblitmark-dev has no /usr/${pattern}")
  endif()
endforeach()
file(READ "${SOURCE_DIR}/LICENSE" licence)
foreach(copyright "${program_root}/usr/share/doc/blitmark/copyright"
    "${dev_root}/usr/share/doc/libblitmark-dev/copyright")
  file(READ "${copyright}" packaged_licence)
  string(FIND "${packaged_licence}" "${licence}" licence_at)
  if(NOT licence_at EQUAL 0)
    message(FATAL_ERROR "${copyright} does not begin with the licence of the tree")
  endif()
  # The font built into the simulated VGA's BIOS, and its licence.
  string(FIND "${packaged_licence}" "Terminus Font" font_at)
  string(FIND "${packaged_licence}" "SIL OPEN FONT LICENSE Version 1.1" font_licence_at)
  if(font_at EQUAL -1 OR font_licence_at EQUAL -1)
    message(FATAL_ERROR "${copyright} does not name the BIOS font and its licence")
  endif()
endforeach()

# The program reproduces a result, which powers no machine on.
execute_process(COMMAND "${program_root}/usr/bin/blitmark" -w110 -r101
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output MATCHES "Timing results: 110 frames, 1\\.57 seconds")
  message(FATAL_ERROR "the packaged blitmark -w110 -r101 ended with ${status}:\n${output}")
endif()

# The library's pkg-config file finds its own headers and libraries where they are.
file(GLOB pc_dir "${dev_root}/usr/lib/*/pkgconfig")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${pc_dir}"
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

# A program built on the packages starts the packaged monitor, not one of the build that made
# them (gone on a user's machine). Both packages in one folder, as dpkg puts them under /usr: the
# packaged monitor, made unable to run, is the one refused; put back, it makes the program's
# capture. The build's monitor stands in after the refusal, so only the order of the two is seen
# there.
set(both_root "${WORK_DIR}/both")
foreach(package "${program_package}" "${dev_package}")
  execute_process(COMMAND "${DPKG_DEB_PROGRAM}" -x "${package}" "${both_root}"
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB both_pc_dir "${both_root}/usr/lib/*/pkgconfig")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${both_pc_dir}"
    "${PKG_CONFIG_PROGRAM}" --cflags --libs blitmark
  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND "${CXX_COMPILER}" ${extra_flags} "${FIRST_PROGRAM_DIR}/bands.cpp" ${flags}
    -o "${WORK_DIR}/bands_both" COMMAND_ERROR_IS_FATAL ANY)
set(packaged_monitor "${both_root}/usr/lib/blitmark/blitmark-monitor")
file(CHMOD "${packaged_monitor}" PERMISSIONS OWNER_READ OWNER_WRITE)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "BLITMARK_CAPTURE=${WORK_DIR}/refused.mkv"
    "${WORK_DIR}/bands_both"
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT errors MATCHES "^blitmark: the monitor program ${both_root}/usr/lib/[^\n]*blitmark-monitor is refused: ${packaged_monitor} is not an executable file\n")
  message(FATAL_ERROR "a program built on the packages did not try their monitor first (${status}):\n${errors}")
endif()
file(CHMOD "${packaged_monitor}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "BLITMARK_CAPTURE=${WORK_DIR}/bands.mkv"
    "${WORK_DIR}/bands_both"
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors MATCHES "^blitmark: capture [^\n]*bands\\.mkv: [0-9]+ frames of 328 x 496"
    OR NOT EXISTS "${WORK_DIR}/bands.mkv")
  message(FATAL_ERROR "a program built on the packages made no capture with their monitor (${status}):\n${errors}")
endif()

# Its window, under an X server of the test's own: shown by the packaged monitor, while the
# program runs, and the program says nothing of it.
execute_process(COMMAND sh "${SOURCE_DIR}/examples/tests/window_owner.sh" "${WORK_DIR}/bands_both"
    "bands_both - 320 x 240"
  RESULT_VARIABLE status OUTPUT_VARIABLE shown ERROR_VARIABLE errors)
# A loaded host may hold the machine back, which the run says.
string(REGEX REPLACE "blitmark: the simulated PC had [0-9]+% of real time[^\n]*\n" "" errors
  "${errors}")
if(NOT status EQUAL 0 OR NOT shown STREQUAL "${packaged_monitor}\nstatus 0\n"
    OR NOT errors STREQUAL "")
  message(FATAL_ERROR "a program built on the packages showed no window through their monitor (${status}):\n${shown}${errors}")
endif()
