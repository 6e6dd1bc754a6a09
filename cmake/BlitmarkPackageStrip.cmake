# Run by cpack on the packages' staged files before it packs them: what Debian's own packaging
# strips besides the symbols (CPACK_STRIP_FILES), the compiler's notes in .comment and .note, and
# the debugging sections of the static libraries, whose members keep their dates and owners out
# (deterministic archives).
find_program(strip_program strip REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  if(file MATCHES "\\.a$")
    execute_process(COMMAND "${strip_program}" --strip-debug --remove-section=.comment
        --remove-section=.note --enable-deterministic-archives "${file}"
      COMMAND_ERROR_IS_FATAL ANY)
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")  # an ELF executable
    execute_process(COMMAND "${strip_program}" --remove-section=.comment --remove-section=.note
        "${file}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
