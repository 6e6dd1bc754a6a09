# DOS executables: a program compiled for a 386 in 32-bit flat protected mode, linked as the
# extender's flat image (platform/dos/extender/image.ld) and joined to the extender's real-mode
# stub into an MZ executable.
#
#   blitmark_dos_executable(<target> <NAME.EXE>)
#     <target> is an add_executable target whose sources are compiled for DOS (the DOS toolchain,
#     or blitmark_dos_compile_options below); it must define `dos_image_start` (start_info.h).
#     Its link makes an ELF image; NAME.EXE is made next to it, and the target's DOS_EXECUTABLE
#     property holds its path.
#
#   blitmark_dos_compile_options(<target>)
#     Gives <target> the DOS compile and link options in place of the build's own, for programs
#     built for DOS inside a build for the host (the extender's tests).
#
#   blitmark_dosbox_test(NAME <test> COMMANDS <dos command line>... [FILES <file>...]
#                        [SETTINGS <section.key=value>...] [EXPECT <dosbox-run expectation>...])
#     A CTest case that runs the command lines in DOSBox through scripts/dosbox-run, which judges
#     them by their output files and ERRORLEVEL; EXPECT takes dosbox-run's options without their
#     leading "--expect-" (status 1:0, regex "1:^Hello", same 1:3, output 1:file).

include_guard(GLOBAL)

# The extender's folder, found from this file's own place, so that the functions work wherever
# they are called (variables belong to the folder that included this file).
macro(_blitmark_dos_extender_dir)
  set(BLITMARK_DOS_EXTENDER_DIR "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../platform/dos/extender")
  cmake_path(NORMAL_PATH BLITMARK_DOS_EXTENDER_DIR)
endmacro()
set(BLITMARK_DOS_EXTENDER_DIR "${CMAKE_CURRENT_LIST_DIR}/../platform/dos/extender")
cmake_path(NORMAL_PATH BLITMARK_DOS_EXTENDER_DIR)

macro(_blitmark_dos_options)
  # 386 code with nothing of a hosted platform: no C library, no libgcc (Debian's is built for the
  # i686 with CET), no position-independent code (the image is relocated as a whole), no unwinding.
  # The first page is memory like any other here (the BIOS data area at 400h): GCC is told so.
  set(BLITMARK_DOS_COMPILE_OPTIONS
      -m32 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fcf-protection=none
      -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics
      $<$<CXX_COMPILER_ID:GNU>:--param=min-pagesize=0>)
  # A position-independent link of code compiled -fno-pic: the absolute addresses become
  # R_386_RELATIVE relocations, which the extender applies where it loads the image.
  # -pie goes to the linker itself, past the driver, where a -static or -no-pie of the toolchain's
  # would cancel it.
  set(BLITMARK_DOS_LINK_OPTIONS
      -m32 -nostdlib -Wl,-pie -Wl,-z,notext -Wl,--no-dynamic-linker -Wl,-z,norelro
      -Wl,--hash-style=sysv -Wl,--build-id=none -Wl,--no-warn-rwx-segments
      "-Wl,-T,${BLITMARK_DOS_EXTENDER_DIR}/image.ld")
endmacro()
_blitmark_dos_options()

find_program(BLITMARK_NASM nasm)
find_program(BLITMARK_DOSBOX dosbox)
if(NOT CMAKE_OBJCOPY)
  find_program(CMAKE_OBJCOPY objcopy)
endif()

# The stub, assembled once per build tree.
function(_blitmark_dos_stub out_variable)
  _blitmark_dos_extender_dir()
  set(stub "${CMAKE_BINARY_DIR}/platform/dos/extender/stub.bin")
  if(NOT TARGET blitmark_dos_stub)
    if(NOT BLITMARK_NASM)
      message(FATAL_ERROR "nasm is needed for DOS executables (scripts/install-dependencies)")
    endif()
    file(GLOB stub_sources "${BLITMARK_DOS_EXTENDER_DIR}/*.asm" "${BLITMARK_DOS_EXTENDER_DIR}/*.inc")
    add_custom_command(
      OUTPUT "${stub}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/platform/dos/extender"
      COMMAND "${BLITMARK_NASM}" -f bin -I "${BLITMARK_DOS_EXTENDER_DIR}/"
              -o "${stub}" "${BLITMARK_DOS_EXTENDER_DIR}/stub.asm"
      DEPENDS ${stub_sources}
      COMMENT "Assembling the DOS extender's stub"
      VERBATIM)
    add_custom_target(blitmark_dos_stub DEPENDS "${stub}")
  endif()
  set(${out_variable} "${stub}" PARENT_SCOPE)
endfunction()

function(blitmark_dos_compile_options target)
  _blitmark_dos_extender_dir()
  _blitmark_dos_options()
  set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS ${BLITMARK_DOS_COMPILE_OPTIONS} -Wall
                                                         -Wextra)
  set_property(TARGET ${target} PROPERTY LINK_OPTIONS "")
  set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "")
  set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION OFF)
endfunction()

function(blitmark_dos_executable target exe_name)
  _blitmark_dos_extender_dir()
  _blitmark_dos_options()
  _blitmark_dos_stub(stub)
  target_include_directories(${target} PRIVATE "${BLITMARK_DOS_EXTENDER_DIR}/../../..")
  target_link_options(${target} PRIVATE ${BLITMARK_DOS_LINK_OPTIONS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
                                                "${BLITMARK_DOS_EXTENDER_DIR}/image.ld")
  set_target_properties(${target} PROPERTIES SUFFIX ".elf" POSITION_INDEPENDENT_CODE OFF)
  set(image "${CMAKE_CURRENT_BINARY_DIR}/${target}.image")
  set(exe "${CMAKE_CURRENT_BINARY_DIR}/${exe_name}")
  set(maker "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/BlitmarkDosImage.cmake")
  add_custom_command(
    OUTPUT "${exe}"
    COMMAND "${CMAKE_COMMAND}" "-DELF=$<TARGET_FILE:${target}>" "-DSTUB=${stub}"
            "-DIMAGE=${image}" "-DEXE=${exe}" "-DOBJCOPY=${CMAKE_OBJCOPY}"
            -P "${maker}"
    DEPENDS ${target} "${stub}" blitmark_dos_stub "${maker}"
    BYPRODUCTS "${image}"
    COMMENT "Making ${exe_name}"
    VERBATIM)
  add_custom_target(${target}_exe ALL DEPENDS "${exe}")
  set_property(TARGET ${target} PROPERTY DOS_EXECUTABLE "${exe}")
endfunction()

function(blitmark_dosbox_test)
  _blitmark_dos_extender_dir()
  cmake_parse_arguments(PARSE_ARGV 0 test "" "NAME;TIMEOUT" "COMMANDS;FILES;SETTINGS;EXPECT")
  if(NOT test_TIMEOUT)
    set(test_TIMEOUT 120)
  endif()
  set(arguments --timeout ${test_TIMEOUT})
  foreach(file IN LISTS test_FILES)
    list(APPEND arguments --file "${file}")
  endforeach()
  foreach(setting IN LISTS test_SETTINGS)
    list(APPEND arguments --set "${setting}")
  endforeach()
  list(LENGTH test_EXPECT count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET test_EXPECT ${i} kind)
    list(GET test_EXPECT ${j} value)
    list(APPEND arguments "--expect-${kind}" "${value}")
  endforeach()
  add_test(NAME ${test_NAME}
           COMMAND "${BLITMARK_DOS_EXTENDER_DIR}/../../../scripts/dosbox-run" ${arguments} --
                   ${test_COMMANDS})
  math(EXPR ctest_timeout "${test_TIMEOUT} + 30")
  set_tests_properties(${test_NAME} PROPERTIES TIMEOUT ${ctest_timeout} LABELS dosbox)
endfunction()
