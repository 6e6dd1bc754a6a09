# Fails when the code of FILE (an ELF object or executable) holds an instruction that a 386
# cannot run: those of the 486 (BSWAP, XADD, CMPXCHG, INVD, WBINVD, INVLPG), the Pentium and
# later (CPUID, RDTSC, RDMSR, WRMSR, RSM, CMPXCHG8B, CMOVcc, FCMOVcc, FCOMI, FUCOMI, the multi-byte
# NOP, SYSENTER, UD2, FISTTP, POPCNT, ...), the MMX and SSE registers and CET's ENDBR32. Writes
# STAMP when the code is clean.
#   cmake -DOBJDUMP=objdump -DFILE=<file> [-DSTAMP=<file>] -P BlitmarkScan386.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${FILE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${FILE}")
endif()

set(mnemonics
  bswap xadd[bwl]? cmpxchg[bwl]? cmpxchg8b invd wbinvd invlpg
  cpuid rdtsc rdtscp rdmsr wrmsr rdpmc rsm sysenter sysexit syscall sysret ud2
  cmov[a-z]+ fcmov[a-z]+ fcomip? fucomip? fisttp[a-z]* nop[wl] endbr32 endbr64
  popcnt lzcnt tzcnt movbe movnti [lsm]fence clflush prefetch[a-z0-9]* emms femms
  crc32[bwlq]? rdrand rdseed xgetbv xsave[a-z]* xrstor[a-z]*)
list(JOIN mnemonics "|" alternatives)
# Each instruction's line ends in a space, so that a mnemonic is followed by one.
string(REPLACE "\n" " \n" listing "\n${listing}")
string(REGEX MATCHALL "\n *[0-9a-f]+:\t(lock |rep[a-z]* )?(${alternatives}) [^\n]*" found
  "${listing}")
string(REGEX MATCHALL "\n[^\n]*%[xy]?mm[0-9][^\n]*" registers "${listing}")
list(APPEND found ${registers})
if(found)
  list(LENGTH found count)
  list(SUBLIST found 0 20 first)
  set(shown "")
  foreach(line IN LISTS first)
    string(STRIP "${line}" line)
    string(APPEND shown "  ${line}\n")
  endforeach()
  message(FATAL_ERROR "${FILE}: ${count} instruction(s) past the 386:\n${shown}")
endif()
if(STAMP)
  file(WRITE ${STAMP} "no instruction past the 386\n")
endif()
