# Installation, in two components as Debian splits a library: `blitmark`, the program, its
# monitor and its manual page; `libblitmark-dev`, the headers of the library and of the machine's
# interface (under include/blitmark), the two static libraries and a package configuration, so
# that a program elsewhere builds on the library with
#   find_package(blitmark)
#   target_link_libraries(<program> PRIVATE blitmark::library)
# and tests it by its pictures with blitmark_add_picture_test (BlitmarkPictureTest.cmake).
include(CMakePackageConfigHelpers)

set(blitmark_config_dir "${CMAKE_INSTALL_LIBDIR}/cmake/blitmark")

# The same names inside this tree as outside it, so the examples build either way.
add_library(blitmark::library ALIAS blitmark_library)
add_library(blitmark::platform ALIAS blitmark_platform)
add_executable(blitmark::picture-diff ALIAS blitmark-picture-diff)
set_target_properties(blitmark_library PROPERTIES EXPORT_NAME library)
set_target_properties(blitmark_platform PROPERTIES EXPORT_NAME platform)
# The headers use C++20 (defaulted comparisons), and say so to every program that includes them.
target_compile_features(blitmark_platform PUBLIC cxx_std_20)

install(TARGETS blitmark_library blitmark_platform
  EXPORT blitmarkTargets
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT libblitmark-dev)
install(TARGETS blitmark RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT blitmark)
# The manual page compressed, as man pages are installed (gzip -n: the same bytes in every build).
find_program(BLITMARK_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/blitmark.1.gz"
  COMMAND "${BLITMARK_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/docs/blitmark.1" >
    "${PROJECT_BINARY_DIR}/blitmark.1.gz"
  DEPENDS "${PROJECT_SOURCE_DIR}/docs/blitmark.1" VERBATIM)
add_custom_target(blitmark_manual_page ALL DEPENDS "${PROJECT_BINARY_DIR}/blitmark.1.gz")
install(FILES "${PROJECT_BINARY_DIR}/blitmark.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
  COMPONENT blitmark)
# The DOS programs, for a real PC or an emulator, and the command that runs one in this machine's
# DOSBox, with its manual page.
if(BLITMARK_DOS_BUILT)
  install(FILES
    "${BLITMARK_DOS_BINARY_DIR}/utility/BLITMARK.EXE"
    "${BLITMARK_DOS_BINARY_DIR}/platform/dos/programs/BANDS.EXE"
    "${BLITMARK_DOS_BINARY_DIR}/platform/dos/programs/MARKER.EXE"
    "${BLITMARK_DOS_BINARY_DIR}/platform/dos/programs/SCROLLER.EXE"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/blitmark/dos" COMPONENT blitmark)
  install(PROGRAMS "${PROJECT_SOURCE_DIR}/platform/dos/blitmark-dosbox"
    DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT blitmark)
  add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/blitmark-dosbox.1.gz"
    COMMAND "${BLITMARK_GZIP}" -9nc "${PROJECT_SOURCE_DIR}/docs/blitmark-dosbox.1" >
      "${PROJECT_BINARY_DIR}/blitmark-dosbox.1.gz"
    DEPENDS "${PROJECT_SOURCE_DIR}/docs/blitmark-dosbox.1" VERBATIM)
  add_custom_target(blitmark_dosbox_manual_page ALL
    DEPENDS "${PROJECT_BINARY_DIR}/blitmark-dosbox.1.gz")
  install(FILES "${PROJECT_BINARY_DIR}/blitmark-dosbox.1.gz"
    DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT blitmark)
endif()
# The monitor's process, where the machine looks for it (platform/sim/monitor/CMakeLists.txt).
install(TARGETS blitmark-monitor RUNTIME DESTINATION "${BLITMARK_INSTALL_PRIVATE_DIR}"
  COMPONENT blitmark)
# Beside it, the file that a program built on the installed library compiles in, whose own path
# names the monitor's folder (blitmark_monitor_place.cpp).
install(FILES "${CMAKE_CURRENT_LIST_DIR}/blitmark_monitor_place.cpp"
  DESTINATION "${BLITMARK_INSTALL_PRIVATE_DIR}" COMPONENT libblitmark-dev)
# The picture tests' comparison, beside it, imported as blitmark::picture-diff: a tool of the
# programs built on the library, so it comes with the headers.
set_target_properties(blitmark-picture-diff PROPERTIES EXPORT_NAME picture-diff)
install(TARGETS blitmark-picture-diff EXPORT blitmarkTargets
  RUNTIME DESTINATION "${BLITMARK_INSTALL_PRIVATE_DIR}" COMPONENT libblitmark-dev)
# Under a folder of their own, so that library/ and platform/ name nothing of the system's; the
# CMake and pkg-config files add it, and programs keep #include "library/..." and "platform/...".
install(DIRECTORY
  "${PROJECT_SOURCE_DIR}/library/include/"
  "${PROJECT_SOURCE_DIR}/platform/include/"
  "${PROJECT_SOURCE_DIR}/platform/sim/implementation/"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/blitmark" COMPONENT libblitmark-dev
  FILES_MATCHING PATTERN "*.h")
# The library's reference and the example programs to start from.
install(FILES "${PROJECT_SOURCE_DIR}/docs/library.md"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/libblitmark-dev" COMPONENT libblitmark-dev)
# Each builds on its own against the installed library (cmake -S <example> -DCMAKE_PREFIX_PATH=..).
install(DIRECTORY
  "${PROJECT_SOURCE_DIR}/examples/bands"
  "${PROJECT_SOURCE_DIR}/examples/marker"
  "${PROJECT_SOURCE_DIR}/examples/scroller"
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/libblitmark-dev/examples"
  COMPONENT libblitmark-dev)

install(EXPORT blitmarkTargets NAMESPACE blitmark:: DESTINATION "${blitmark_config_dir}"
  COMPONENT libblitmark-dev)
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/blitmarkConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/blitmarkConfig.cmake"
  INSTALL_DESTINATION "${blitmark_config_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/blitmarkConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES
  "${PROJECT_BINARY_DIR}/blitmarkConfig.cmake"
  "${PROJECT_BINARY_DIR}/blitmarkConfigVersion.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/BlitmarkPictureTest.cmake"
  "${CMAKE_CURRENT_LIST_DIR}/BlitmarkPictureTestRun.cmake"
  DESTINATION "${blitmark_config_dir}" COMPONENT libblitmark-dev)

include("${CMAKE_CURRENT_LIST_DIR}/BlitmarkPictureTest.cmake")
