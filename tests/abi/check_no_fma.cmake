# SPDX-License-Identifier: Apache-2.0
# No library code may contain a fused multiply-add: the toolbox's sums are defined term by term, and a fused
# one rounds once where the definition rounds twice (the build compiles with -ffp-contract=off; this checks
# that nothing, hand-written vector code included, brings one back).
#   OBJDUMP  the target's objdump;  OBJECTS  object files;  LIBRARY  a shared library (optional)
# GNU and LLVM objdump alike. x86-64: the FMA3/FMA4/AVX-512 forms (vfmadd..., vfmsub..., vfnmadd..., vfnmsub..., vfmaddsub...,
# vfmsubadd...); arm64: fmadd, fmsub, fnmadd, fnmsub, fmla, fmls and their widening, SVE and bf16 forms.
cmake_minimum_required(VERSION 3.25)

set(fused "^(v?fn?m(add|sub)[a-z0-9]*|fn?ml[as][a-z0-9]*|fn?mad|fn?msb|bfml[as][a-z0-9]*)$")

# The functions of file that hold a fused instruction (the first four, each with its first such instruction).
function(fused_in out file)
  execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${file}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${file}: ${err}")
  endif()
  set(found "")
  # Most files have none: look line by line only where the whole text has a candidate.
  if(text MATCHES "\t(v?fn?m(add|sub)|fn?ml[as]|fn?mad|fn?msb|bfml[as])")
    string(REPLACE "\n" ";" lines "${text}")
    set(function "?")
    set(reported "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
        set(function ${CMAKE_MATCH_1})
      elseif(line MATCHES "^ *[0-9a-f]+: *\t([a-z0-9.]+)")
        if(CMAKE_MATCH_1 MATCHES "${fused}" AND NOT function IN_LIST reported)
          list(APPEND reported ${function})
          list(LENGTH reported count)
          if(count LESS_EQUAL 4)
            string(APPEND found "\n    ${function}: ${CMAKE_MATCH_1}")
          endif()
        endif()
      endif()
    endforeach()
    list(LENGTH reported count)
    if(count GREATER 4)
      math(EXPR more "${count} - 4")
      string(APPEND found "\n    and ${more} more functions")
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(problems "")
foreach(file IN LISTS OBJECTS LIBRARY)
  fused_in(found ${file})
  if(found)
    string(APPEND problems "\n  ${file}:${found}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "fused multiply-add instructions in the library:${problems}")
endif()
list(LENGTH OBJECTS count)
message(STATUS "no fused multiply-add in ${count} objects or in ${LIBRARY}")
