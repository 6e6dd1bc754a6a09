# blitmark_dos_program(<target> <NAME.EXE>): an executable target of the DOS build made a DOS
# program: linked with the C runtime alone (no C library, no libgcc), its code checked for any
# instruction that a 386 lacks, and made a DOS executable, NAME.EXE beside it, by the extender's
# blitmark_dos_executable.

find_program(BLITMARK_OBJDUMP NAMES objdump REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/BlitmarkDos.cmake)

function(blitmark_dos_program target exe_name)
  target_link_libraries(${target} PRIVATE blitmark_dos_runtime)
  blitmark_dos_executable(${target} ${exe_name})

  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.386-scan)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${BLITMARK_OBJDUMP} -DFILE=$<TARGET_FILE:${target}>
      -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/BlitmarkScan386.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/BlitmarkScan386.cmake
    COMMENT "Looking for instructions past the 386 in ${target}")
  add_custom_target(${target}_386_scan ALL DEPENDS ${stamp})
endfunction()
