# What makes the installation a package to take elsewhere: the licence, a pkg-config file for
# builds without CMake, and a Debian package of the whole installation, made in the build folder
# with
#   cpack -G DEB
include(GNUInstallDirs)

# The licence, where Debian keeps a package's.
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
  RENAME copyright)

# The prefix is found from the file's own place, so an installation moved or extracted elsewhere
# still builds. The libraries are static: Libs names what they need themselves, the libpng of
# the pictures, the threads and the POSIX timers of the interrupts.
file(RELATIVE_PATH blitmark_pc_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" blitmark_pc_prefix "${blitmark_pc_prefix}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/blitmark.pc.in" "${PROJECT_BINARY_DIR}/blitmark.pc"
  @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/blitmark.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

# One package of everything installed, its dependencies on shared libraries found by
# dpkg-shlibdeps from the program and the monitor; what a program built on the library needs
# besides is recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blitmark)
set(CPACK_PACKAGE_VENDOR "BLITMARK contributors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "how fast a 386-class PC writes to and reads from VGA video memory")
set(CPACK_PACKAGE_DESCRIPTION
  "BLITMARK measures the video memory of a simulated 386-class PC under each bus of the era, \
with the support library for DOS programs it is built on, its headers and its CMake and \
pkg-config files. Copyright (c) 2026 BLITMARK contributors, MIT licence.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "BLITMARK contributors")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "g++, libpng-dev, pkg-config")
include(CPack)
