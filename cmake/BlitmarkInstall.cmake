# Installation: the program and its manual page, the headers of the library and of the machine's
# interface, the two static libraries and a package configuration, so that a program elsewhere
# builds on the library with
#   find_package(blitmark)
#   target_link_libraries(<program> PRIVATE blitmark::library)
# and tests it by its pictures with blitmark_add_picture_test (BlitmarkPictureTest.cmake).
include(GNUInstallDirs)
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
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(TARGETS blitmark RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/docs/blitmark.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The monitor's process, where the machine looks for it (platform/sim/monitor/CMakeLists.txt).
install(TARGETS blitmark-monitor RUNTIME DESTINATION "${CMAKE_INSTALL_LIBDIR}/blitmark")
# The picture tests' comparison, beside it, imported as blitmark::picture-diff.
set_target_properties(blitmark-picture-diff PROPERTIES EXPORT_NAME picture-diff)
install(TARGETS blitmark-picture-diff EXPORT blitmarkTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_LIBDIR}/blitmark")
install(DIRECTORY
  "${PROJECT_SOURCE_DIR}/library/include/"
  "${PROJECT_SOURCE_DIR}/platform/include/"
  "${PROJECT_SOURCE_DIR}/platform/sim/implementation/"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
  FILES_MATCHING PATTERN "*.h")

install(EXPORT blitmarkTargets NAMESPACE blitmark:: DESTINATION "${blitmark_config_dir}")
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
  DESTINATION "${blitmark_config_dir}")

include("${CMAKE_CURRENT_LIST_DIR}/BlitmarkPictureTest.cmake")
