# The DOS executables, built by the Linux build as a tree of their own (dos/ in the build
# folder) under cmake/dos-i386-toolchain.cmake, from the same sources. BLITMARK_DOS_BUILD:
#   AUTO  when the host has the tools: a 32-bit g++ (g++-multilib) and nasm (the default)
#   ON    always; a host without the tools is an error
#   OFF   never
# BLITMARK_DOS_BUILT says whether it is built, BLITMARK_DOS_BINARY_DIR where.
include(ExternalProject)

set(BLITMARK_DOS_BUILD AUTO CACHE STRING "Build the DOS executables: AUTO, ON or OFF")
set_property(CACHE BLITMARK_DOS_BUILD PROPERTY STRINGS AUTO ON OFF)

set(BLITMARK_DOS_BUILT OFF)
set(BLITMARK_DOS_BINARY_DIR ${PROJECT_BINARY_DIR}/dos)
if(NOT BLITMARK_DOS_BUILD STREQUAL OFF)
  find_program(BLITMARK_NASM nasm)
  find_program(BLITMARK_OBJDUMP objdump)
  find_program(BLITMARK_DOS_GXX g++)
  set(missing "")
  if(NOT BLITMARK_NASM)
    list(APPEND missing nasm)
  endif()
  if(NOT BLITMARK_OBJDUMP)
    list(APPEND missing binutils)
  endif()
  if(BLITMARK_DOS_GXX)
    # The 32-bit headers come with g++-multilib.
    set(probe ${PROJECT_BINARY_DIR}/dos-m32-probe.cpp)
    file(WRITE ${probe} "#include <bits/c++config.h>\n")
    execute_process(COMMAND ${BLITMARK_DOS_GXX} -m32 -fsyntax-only ${probe}
      RESULT_VARIABLE m32_status OUTPUT_QUIET ERROR_QUIET)
    if(NOT m32_status EQUAL 0)
      list(APPEND missing g++-multilib)
    endif()
  else()
    list(APPEND missing g++)
  endif()

  if(missing)
    list(JOIN missing ", " missing)
    if(BLITMARK_DOS_BUILD STREQUAL ON)
      message(FATAL_ERROR "The DOS build needs ${missing} (scripts/install-dependencies)")
    endif()
    message(STATUS "DOS executables not built: no ${missing} (scripts/install-dependencies)")
  else()
    set(BLITMARK_DOS_BUILT ON)
    ExternalProject_Add(blitmark_dos
      SOURCE_DIR ${PROJECT_SOURCE_DIR}
      BINARY_DIR ${BLITMARK_DOS_BINARY_DIR}
      CMAKE_ARGS
        --toolchain ${PROJECT_SOURCE_DIR}/cmake/dos-i386-toolchain.cmake
        -DCMAKE_BUILD_TYPE=Release
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      USES_TERMINAL_BUILD ON)
  endif()
endif()
