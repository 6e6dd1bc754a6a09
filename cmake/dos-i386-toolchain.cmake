# The DOS build: 32-bit flat protected-mode images for a 386, made by the host's g++ (with
# g++-multilib), nasm and binutils. Nothing of the host's C library is used: the program's C
# runtime is its own (platform/dos/runtime), and its headers stand where the host's would.
#   cmake -S . -B build-dos --toolchain cmake/dos-i386-toolchain.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(BLITMARK_DOS ON)

find_program(BLITMARK_DOS_CXX NAMES g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${BLITMARK_DOS_CXX})
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf32)
# The compiler checks build a static library: nothing links before the runtime is built.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The 386's instructions only, no floating point emulation (the x87 is required), no code that
# needs a run-time the image lacks: exceptions, RTTI, thread-safe statics, stack protector,
# position independence, CET's ENDBR32 and unwind tables. The assembler's own padding, too, is
# made of a 386's instructions (its default multi-byte NOP is a Pentium Pro's).
set(blitmark_dos_code_flags
  -m32 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie
  -fcf-protection=none -fno-stack-protector -fno-threadsafe-statics -fno-asynchronous-unwind-tables
  -fno-unwind-tables -Wa,-march=i386+387)

# The header search, in this order: the runtime's configuration of libstdc++ (no threads), the
# C++ library's headers (which include_next the C headers below them), the runtime's C headers,
# the compiler's own (stddef.h, stdint.h, stdarg.h, limits.h).
execute_process(COMMAND ${BLITMARK_DOS_CXX} -m32 -xc++ -E -v /dev/null
  OUTPUT_QUIET ERROR_VARIABLE search_text)
string(REGEX MATCH "#include <\\.\\.\\.> search starts here:\n(.*)End of search list" _ "${search_text}")
string(REGEX REPLACE "[ \t]*\n[ \t]*" ";" search_dirs "${CMAKE_MATCH_1}")
set(cxx_library_dirs "")
foreach(dir IN LISTS search_dirs)
  if(dir MATCHES "c\\+\\+")
    list(APPEND cxx_library_dirs ${dir})
  endif()
endforeach()
execute_process(COMMAND ${BLITMARK_DOS_CXX} -m32 -print-file-name=include
  OUTPUT_VARIABLE compiler_include_dir OUTPUT_STRIP_TRAILING_WHITESPACE)

set(runtime_dir ${CMAKE_CURRENT_LIST_DIR}/../platform/dos/runtime)
set(header_flags -nostdinc -isystem ${runtime_dir}/configuration)
foreach(dir IN LISTS cxx_library_dirs)
  list(APPEND header_flags -isystem ${dir})
endforeach()
list(APPEND header_flags -isystem ${runtime_dir}/include -isystem ${compiler_include_dir})

list(JOIN blitmark_dos_code_flags " " code_flags)
list(JOIN header_flags " " header_flags)
set(CMAKE_CXX_FLAGS_INIT "${code_flags} ${header_flags}")
# No start files, C library or libgcc: the runtime is the program's own. How an image is laid out
# is the extender's (blitmark_dos_executable).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -nostdlib -Wl,--build-id=none")
set(CMAKE_ASM_NASM_FLAGS_INIT "")
