# Installs the build into a fresh prefix and builds the scroller example, the first program of
# the library's document and the program of its picture tests against it alone, as a program
# elsewhere would: find_package(blitmark), nothing of the source or build tree, and the first
# program once more with the flags of the installed pkg-config file. Then reads the installed manual page as `man` shows it.
foreach(variable BINARY_DIR EXAMPLE_DIR FIRST_PROGRAM_DIR PICTURE_PROGRAM_DIR SOURCE_DIR WORK_DIR
    CXX_COMPILER CTEST_COMMAND)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "install_test.cmake needs -D${variable}=...")
  endif()
endforeach()
if(NOT BUILD_TYPE)
  set(BUILD_TYPE Release)
endif()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${prefix}"
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

# An installed package that still points into the tree would build here and nowhere else.
file(GLOB_RECURSE package_files "${prefix}/*.cmake" "${prefix}/*.pc")
foreach(file IN LISTS package_files)
  file(READ "${file}" text)
  foreach(tree "${SOURCE_DIR}" "${BINARY_DIR}")
    string(FIND "${text}" "${tree}" where)
    if(NOT where EQUAL -1)
      message(FATAL_ERROR "${file} refers to ${tree}")
    endif()
  endforeach()
endforeach()

# The installed headers are the machine's interface and its inline fast path alone: none names a
# class of the simulated adapter or of the machine under it, nor includes the simulation's own
# headers, so a program compiles against nothing of the VGA's layout.
file(GLOB_RECURSE installed_headers "${prefix}/include/*.h")
foreach(header IN LISTS installed_headers)
  file(READ "${header}" text)
  if(text MATCHES "#include \"sim/")
    message(FATAL_ERROR "${header} includes a header of the simulation")
  endif()
  foreach(name Vga VideoWindow VideoMemory GraphicsControllerRegisters SequencerRegisters Bus
      MachineProfile Machine)
    if(text MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
      message(FATAL_ERROR "${header} names ${name}, a class of the simulation")
    endif()
  endforeach()
endforeach()

# Nor does the installed platform carry anything but the product: every function it defines is
# called by the product (the platform itself, the library, or the monitor's own code, which links
# it) or is an operation of the interface. What only the tests call (the test controls, a view
# for a test) belongs to the tests' own libraries. The calls are read from the relocations.
file(GLOB installed_platform "${prefix}/lib*/libblitmark_platform.a"
  "${prefix}/lib*/*/libblitmark_platform.a")
file(GLOB installed_library "${prefix}/lib*/libblitmark_library.a"
  "${prefix}/lib*/*/libblitmark_library.a")
if(NOT installed_platform OR NOT installed_library)
  message(FATAL_ERROR "no libblitmark_platform.a and libblitmark_library.a are installed under ${prefix}")
endif()
string(REPLACE "|" ";" monitor_objects "${MONITOR_OBJECTS}")
find_program(nm_program nm REQUIRED)
find_program(objdump_program objdump REQUIRED)
execute_process(COMMAND "${nm_program}" -C --defined-only ${installed_platform}
  OUTPUT_VARIABLE platform_symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
# The platform's own calls are read from its archive, or, where the compiler leaves calls inside an
# object without a relocation (clang), from its sources compiled once more to keep them.
set(platform_calls "${installed_platform}")
if(PLATFORM_CALL_OBJECTS)
  string(REPLACE "|" ";" platform_calls "${PLATFORM_CALL_OBJECTS}")
endif()
execute_process(COMMAND "${objdump_program}" -r -C ${platform_calls} ${installed_library}
    ${monitor_objects}
  OUTPUT_VARIABLE relocations ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
# One called name a line, each between newlines, with its addend cut off.
string(REGEX REPLACE "[-+]0x[0-9a-f]+\n" "\n" called "${relocations}")
string(REGEX REPLACE "[^\n]*R_[A-Z0-9_]+ +([^\n]*)\n" "\\1\n" called "${called}")
set(called "\n${called}")
if(platform_symbols MATCHES "sim::testing::")
  message(FATAL_ERROR "${installed_platform} carries the simulated PC's test controls")
endif()
string(REGEX MATCHALL "[0-9a-f]+ T [^\n]+" functions "${platform_symbols}")
set(uncalled "")
set(count 0)
foreach(function IN LISTS functions)
  string(REGEX REPLACE "^[0-9a-f]+ T " "" name "${function}")
  math(EXPR count "${count} + 1")
  string(FIND "${called}" "\n${name}\n" at)
  if(at EQUAL -1 AND NOT name MATCHES "^platform::")
    string(APPEND uncalled "\n  ${name}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "nm found no function in ${installed_platform}")
endif()
if(uncalled)
  message(FATAL_ERROR "${installed_platform} defines functions that nothing of the product calls:${uncalled}")
endif()

function(build_against_prefix source build)
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${source}" -B "${build}" ${ARGN}
      "-DCMAKE_PREFIX_PATH=${prefix}"
      "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
      "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
      "-DCMAKE_CXX_FLAGS=${EXTRA_FLAGS}"
      "-DCMAKE_EXE_LINKER_FLAGS=${EXTRA_FLAGS}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" -j 4
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# The scroller runs: three frames, then it leaves through exit_normally with status 0.
build_against_prefix("${EXAMPLE_DIR}" "${WORK_DIR}/scroller")
execute_process(COMMAND "${WORK_DIR}/scroller/scroller" 3
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the scroller built on the installed library ended with ${status}")
endif()

# The first program prints what the document says it prints: the colour of the band it painted
# at column 100, read back from the planes.
build_against_prefix("${FIRST_PROGRAM_DIR}" "${WORK_DIR}/bands")
execute_process(COMMAND "${WORK_DIR}/bands/bands"
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "pixel (100, 10) has colour 2\n")
  message(FATAL_ERROR "the first program ended with ${status} and printed: ${output}")
endif()

# The same program built without CMake, with the flags and libraries of the installed pkg-config
# file alone, as a Makefile would build it.
find_program(PKG_CONFIG_PROGRAM pkg-config REQUIRED)
file(GLOB_RECURSE pc_file "${prefix}/*.pc")
list(FILTER pc_file INCLUDE REGEX "/pkgconfig/blitmark\\.pc$")
if(NOT pc_file)
  message(FATAL_ERROR "no pkgconfig/blitmark.pc under ${prefix}")
endif()
get_filename_component(pc_dir "${pc_file}" DIRECTORY)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PKG_CONFIG_PATH=${pc_dir}"
    "${PKG_CONFIG_PROGRAM}" --cflags --libs blitmark
  RESULT_VARIABLE status OUTPUT_VARIABLE pkg_config_flags ERROR_VARIABLE pkg_config_error
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs blitmark ended with ${status}: ${pkg_config_error}")
endif()
separate_arguments(pkg_config_flags UNIX_COMMAND "${pkg_config_flags}")
separate_arguments(extra_flags UNIX_COMMAND "${EXTRA_FLAGS}")
set(pkg_config_program "${WORK_DIR}/bands_pkg_config")
execute_process(COMMAND "${CXX_COMPILER}" ${extra_flags} "${FIRST_PROGRAM_DIR}/bands.cpp"
    ${pkg_config_flags} -o "${pkg_config_program}"
  RESULT_VARIABLE status ERROR_VARIABLE compiler_output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the first program did not build with pkg-config's flags ${pkg_config_flags}:\n${compiler_output}")
endif()
execute_process(COMMAND "${pkg_config_program}"
  INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "pixel (100, 10) has colour 2\n")
  message(FATAL_ERROR "the first program built with pkg-config ended with ${status} and printed: ${output}")
endif()

# The licence is installed with the package.
if(NOT EXISTS "${prefix}/share/doc/blitmark/copyright")
  message(FATAL_ERROR "no licence at ${prefix}/share/doc/blitmark/copyright")
endif()

# The program of the library document's picture tests passes its test through the installed
# package's blitmark_add_picture_test, and fails it once it draws one pixel more, saying so.
build_against_prefix("${PICTURE_PROGRAM_DIR}" "${WORK_DIR}/marker")
execute_process(COMMAND "${CTEST_COMMAND}" --test-dir "${WORK_DIR}/marker" --output-on-failure
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the picture test built on the installed library failed:\n${output}")
endif()
build_against_prefix("${PICTURE_PROGRAM_DIR}" "${WORK_DIR}/marker" -DMARKER_ONE_PIXEL_CHANGED=ON)
execute_process(COMMAND "${CTEST_COMMAND}" --test-dir "${WORK_DIR}/marker" --output-on-failure
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \n]+" " " output "${output}")
if(status EQUAL 0 OR NOT output MATCHES "frame 20: 1 of 76800 pixels differ, the first at \\(0, 0\\)"
    OR NOT EXISTS "${WORK_DIR}/marker/marker_pictures/frame-20-difference.png")
  message(FATAL_ERROR "a picture one pixel off passed, or was not said: ${output}")
endif()

# The manual page is installed where man finds it, and renders with every section and no warning.
set(page "${prefix}/share/man/man1/blitmark.1.gz")
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "no manual page at ${page}")
endif()
find_program(MAN_PROGRAM man REQUIRED)
execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 LC_ALL=C.UTF-8
    "${MAN_PROGRAM}" --warnings -l "${page}"
  RESULT_VARIABLE status OUTPUT_VARIABLE rendered ERROR_VARIABLE warnings)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${page} ended with ${status}: ${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS" EXAMPLES)
  string(FIND "${rendered}" "\n${section}\n" where)
  if(where EQUAL -1)
    message(FATAL_ERROR "the manual page has no section ${section}:\n${rendered}")
  endif()
endforeach()
foreach(variable BLITMARK_MACHINE BLITMARK_TRACE BLITMARK_SCREENSHOT BLITMARK_DISPLAY
    BLITMARK_CAPTURE BLITMARK_RECORD BLITMARK_REPLAY BLITMARK_FRAMES BLITMARK_VGA_STATE)
  string(FIND "${rendered}" "${variable}" where)
  if(where EQUAL -1)
    message(FATAL_ERROR "the manual page does not name ${variable}")
  endif()
endforeach()
