# Runs lintian, Debian's own check of a package, on the packages that the Debian package test
# made in its folder, and fails on any error or warning. Informational tags are printed and
# pass; the ones that stay are said in docs/packaging.md.
foreach(variable PACKAGE_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "lintian_test.cmake needs -D${variable}=...")
  endif()
endforeach()
find_program(LINTIAN_PROGRAM lintian REQUIRED)
file(GLOB packages "${PACKAGE_DIR}/*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "expected the two packages in ${PACKAGE_DIR}, found: ${packages}")
endif()
execute_process(COMMAND "${LINTIAN_PROGRAM}" --info --display-info --pedantic --no-cfg ${packages}
  RESULT_VARIABLE status OUTPUT_VARIABLE tags ERROR_VARIABLE errors)
message("${tags}")
string(REGEX MATCHALL "(^|\n)[EW]: [^\n]*" faults "${tags}")
if(faults OR NOT status MATCHES "^[01]$")
  message(FATAL_ERROR "lintian ended with ${status} and found:${faults}\n${errors}")
endif()
