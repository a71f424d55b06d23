# SPDX-License-Identifier: Apache-2.0
# The shared library carries HiLog's format dictionary: a read-only section _hilog_ of five 11-byte
# "%{public}s" formats (55 bytes).
execute_process(COMMAND ${READELF} -S -W ${LIBRARY} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
if(NOT sections MATCHES "_hilog_ +PROGBITS +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+) +[0-9a-f]+ +([A-Z]*) ")
  message(FATAL_ERROR "no _hilog_ section in ${LIBRARY}")
endif()
set(size ${CMAKE_MATCH_1})
set(flags ${CMAKE_MATCH_2})
if(NOT size STREQUAL "000037" AND NOT size STREQUAL "37")
  message(FATAL_ERROR "_hilog_ holds 0x${size} bytes, not 55")
endif()
if(flags MATCHES "W" OR NOT flags MATCHES "A")
  message(FATAL_ERROR "_hilog_ has flags ${flags}: it must be allocated and read-only")
endif()
message(STATUS "_hilog_: 55 bytes, flags ${flags}")
