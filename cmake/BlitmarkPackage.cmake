# What makes the installation packages to take elsewhere: the licence and the changelog, a
# pkg-config file for builds without CMake, and two Debian packages, made in the build folder with
#   cpack -G DEB
# blitmark (the program, its monitor, its manual page) and libblitmark-dev (what a program built
# on the library needs), as Debian splits a library.

# The maintainer's address, a setting: a packager who builds the packages names themselves.
set(BLITMARK_PACKAGE_MAINTAINER "BLITMARK contributors <blitmark@packages.invalid>" CACHE STRING
  "The Maintainer field of the Debian packages")

# The licence and the changelog where Debian keeps a package's, in each package's own folder; the
# changelog compressed as gzip -n makes it, the same bytes in every build.
add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/changelog.gz"
  COMMAND "${BLITMARK_GZIP}" -9nc "${CMAKE_CURRENT_LIST_DIR}/changelog" >
    "${PROJECT_BINARY_DIR}/changelog.gz"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/changelog" VERBATIM)
add_custom_target(blitmark_changelog ALL DEPENDS "${PROJECT_BINARY_DIR}/changelog.gz")
# The copyright file: the licence, and that of the font built into the simulated VGA's BIOS,
# Terminus Font, as its Debian package has it.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" blitmark_licence)
set(blitmark_font_copyright /usr/share/doc/xfonts-terminus-dos/copyright)
file(READ "${blitmark_font_copyright}" blitmark_font_licence)
file(WRITE "${PROJECT_BINARY_DIR}/copyright" "${blitmark_licence}
The simulated VGA's BIOS font (the 8 x 16 characters of code page 437 that its text mode shows)
is made from Terminus Font, out of Debian's xfonts-terminus-dos package, under the SIL Open Font
License 1.1. The package's copyright file follows.

${blitmark_font_licence}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE"
  "${blitmark_font_copyright}")
foreach(component blitmark libblitmark-dev)
  install(FILES "${PROJECT_BINARY_DIR}/copyright" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${component}"
    COMPONENT ${component})
  install(FILES "${PROJECT_BINARY_DIR}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${component}" COMPONENT ${component})
endforeach()

# The prefix is found from the file's own place, so an installation moved or extracted elsewhere
# still builds. The libraries are static: Libs names what they need themselves, the libpng of
# the pictures, the threads and the POSIX timers of the interrupts.
file(RELATIVE_PATH blitmark_pc_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" blitmark_pc_prefix "${blitmark_pc_prefix}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/blitmark.pc.in" "${PROJECT_BINARY_DIR}/blitmark.pc"
  @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/blitmark.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig"
  COMPONENT libblitmark-dev)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL blitmark libblitmark-dev)
set(CPACK_PACKAGE_NAME blitmark)
set(CPACK_PACKAGE_VENDOR "BLITMARK contributors")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/BlitmarkPackageStrip.cmake")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BLITMARK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_BLITMARK_PACKAGE_NAME blitmark)
set(CPACK_DEBIAN_BLITMARK_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_BLITMARK_DESCRIPTION
  "how fast a 386-class PC writes to and reads from VGA video memory
BLITMARK switches a 386-class PC to VGA mode 13h, writes 64 megabytes to the
video window and reads 16 megabytes from it, and reports the frames each pass
took, megabytes per second and CPU clocks per access.
.
Here it runs on a simulated PC with the bus of a VESA local bus, PCI or ISA
machine, shown in a window of the desktop or recorded to a video file.")
if(BLITMARK_DOS_BUILT)
  string(APPEND CPACK_COMPONENT_BLITMARK_DESCRIPTION "
.
The same program built for DOS, BLITMARK.EXE, with the examples, is in
/usr/share/blitmark/dos for a 386-class PC or an emulator; blitmark-dosbox
runs one in DOSBox.")
  set(CPACK_DEBIAN_BLITMARK_PACKAGE_SUGGESTS dosbox)
endif()

set(CPACK_DEBIAN_LIBBLITMARK-DEV_PACKAGE_NAME libblitmark-dev)
set(CPACK_DEBIAN_LIBBLITMARK-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBBLITMARK-DEV_PACKAGE_DEPENDS "blitmark (= ${PROJECT_VERSION}), libpng-dev, libncurses-dev")
set(CPACK_DEBIAN_LIBBLITMARK-DEV_PACKAGE_RECOMMENDS "g++, pkg-config, cmake")
set(CPACK_COMPONENT_LIBBLITMARK-DEV_DESCRIPTION
  "support library for DOS programs on a 386 with a VGA - development files
The support library of BLITMARK: exit paths, a retrace-synchronised frame
timer, an interrupt-driven keyboard with key events, the unchained 320 x 200
and 320 x 240 VGA modes and register-level display operations, over the
simulated PC that runs its programs on Linux.
.
This package holds the headers, the static libraries, their CMake and
pkg-config files, the picture tests' comparison and the example programs.")
include(CPack)
