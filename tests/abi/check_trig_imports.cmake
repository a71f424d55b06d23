# SPDX-License-Identifier: Apache-2.0
# Built with GNSENSORS_PORTABLE_MATH, the library must not reach the C library's sine, cosine or arctangents
# (sin, cos, sincos, atan, atan2 and their f and l forms):
#  - no object in OBJECTS may have one as an undefined symbol;
#  - the dynamic symbol table of LIBRARY names none of them.
# LIBRARY and OBJECTS may each be empty.
cmake_minimum_required(VERSION 3.25)

# The trigonometric names among the undefined symbols that NM lists for file with the given options.
function(trig_imports out file)
  execute_process(COMMAND ${NM} ${ARGN} ${file} OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc)
  if(NOT nm_rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}")
  endif()
  string(REPLACE "\n" ";" lines "${nm_out}")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *U ([^ @]+)")
      set(name ${CMAKE_MATCH_1})
      if(name MATCHES "^(sin|cos|sincos|atan|atan2)[fl]?$")
        list(APPEND names ${name})
      endif()
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

set(problems "")
foreach(object IN LISTS OBJECTS)
  trig_imports(names ${object} --undefined-only)
  if(names)
    string(APPEND problems "\n  ${object} imports: ${names}")
  endif()
endforeach()

if(LIBRARY)
  trig_imports(names ${LIBRARY} -D --undefined-only)
  if(names)
    string(APPEND problems "\n  ${LIBRARY} imports: ${names}")
  endif()
endif()

if(problems)
  message(FATAL_ERROR "the C library's trigonometry is reached:${problems}")
endif()
list(LENGTH OBJECTS count)
message(STATUS "no C library trigonometry in ${count} objects or in ${LIBRARY}")
