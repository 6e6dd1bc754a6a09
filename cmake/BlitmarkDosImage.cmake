# Makes a DOS executable from a linked image: cmake -DELF=... -DSTUB=... -DIMAGE=... -DEXE=...
# -DOBJCOPY=... -P BlitmarkDosImage.cmake. The ELF file must be position-independent (ET_DYN):
# a link that lost -pie to a later -no-pie or -static has no relocations, and its image would
# run only at address 0.
file(READ "${ELF}" e_type OFFSET 16 LIMIT 2 HEX)
if(NOT e_type STREQUAL "0300")
  message(FATAL_ERROR "${ELF} is not a position-independent image (ET_DYN): its link lost -pie")
endif()
execute_process(COMMAND "${OBJCOPY}" -O binary "${ELF}" "${IMAGE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objcopy could not make ${IMAGE}")
endif()
file(READ "${IMAGE}" magic LIMIT 4 HEX)
if(NOT magic STREQUAL "424d5849")
  message(FATAL_ERROR "${IMAGE} does not start with the image header: was it linked with image.ld?")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${STUB}" "${IMAGE}" OUTPUT_FILE "${EXE}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write ${EXE}")
endif()
