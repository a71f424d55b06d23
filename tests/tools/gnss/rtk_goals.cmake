# SPDX-License-Identifier: Apache-2.0
# Runs gnsensors-rtk on the 2024 base/rover pair and checks its figures against the goals.
#   cmake -DMODE=instantaneous|continuous|slip|full-disk -DTOOL=... [-DEMULATOR=...] [-DPYTHON=...]
#         -DDATA=<static-2024 dir> -DWORK=<scratch dir> -P rtk_goals.cmake
# instantaneous: every epoch fixed, 3D RMS at most 0.010 m; continuous: at least 295 of 301 fixed, 3D RMS at
# most 0.010 m; slip: the continuous goals with 0.015 m on a copy of the rover file with 7 cycles added to one
# satellite's L1 phase from epoch 150 on and no loss-of-lock flag (the slip must be found: averaged in, it
# leaves about half the epochs unfixed); full-disk: output to /dev/full must fail the run.
# The tool prints metres with 4 decimals; the figures are compared in tenths of millimetres.

function(to_tenth_mm value out)
  if(NOT value MATCHES "^([0-9]+)\\.([0-9][0-9][0-9][0-9])$")
    message(FATAL_ERROR "not a figure with 4 decimals: '${value}'")
  endif()
  math(EXPR t "${CMAKE_MATCH_1} * 10000 + 1${CMAKE_MATCH_2} - 10000")
  set(${out} ${t} PARENT_SCOPE)
endfunction()

file(READ ${DATA}/base_position.txt base_lla)
file(READ ${DATA}/rover_position.txt rover_lla)
string(STRIP "${base_lla}" base_lla)
string(STRIP "${rover_lla}" rover_lla)

# The known positions are geodetic (degrees, metres) and the tool takes ECEF; CMake has no floating-point
# arithmetic, so their WGS-84 ECEF figures are written here, with the geodetic text they were converted from.
set(base_ecef "-3817681.1213,3562839.4311,3650159.1593")
set(rover_ecef "-3817681.3807,3562839.9785,3650158.3760")
if(NOT base_lla STREQUAL "35.134707705 136.977577939 104.853" OR
   NOT rover_lla STREQUAL "35.13469901 136.97757549 104.8626")
  message(FATAL_ERROR "the known positions changed: update the ECEF figures of this script")
endif()

set(rover ${DATA}/rover.obs)
set(goal_fixed 295)
set(goal_rms 100)
set(mode_args)
if(MODE STREQUAL "instantaneous")
  set(goal_fixed 301)
  set(mode_args --ambiguity instantaneous)
elseif(MODE STREQUAL "continuous")
  set(mode_args --ambiguity continuous)
elseif(MODE STREQUAL "slip")
  file(MAKE_DIRECTORY ${WORK})
  set(rover ${WORK}/rover-slip.obs)
  execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/plant_slip.py ${DATA}/rover.obs ${rover} G24 L1C 150 7
                  RESULT_VARIABLE rc OUTPUT_VARIABLE planted ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT planted MATCHES "planted 7 cycles in 151 epochs")
    message(FATAL_ERROR "planting the slip failed (${rc}): ${planted}${err}")
  endif()
  set(goal_rms 150)
elseif(MODE STREQUAL "full-disk")
  execute_process(COMMAND ${EMULATOR} ${TOOL} --rover ${rover} --base ${DATA}/base.obs --nav ${DATA}/base.nav
                          --base-position ${base_ecef} --ref ${rover_ecef}
                  RESULT_VARIABLE rc OUTPUT_FILE /dev/full ERROR_VARIABLE err)
  if(NOT rc EQUAL 5 OR NOT err MATCHES "standard output: write failed")
    message(FATAL_ERROR "writing to /dev/full: exit ${rc} (want 5 and 'standard output: write failed'): ${err}")
  endif()
  return()
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()

execute_process(COMMAND ${EMULATOR} ${TOOL} --rover ${rover} --base ${DATA}/base.obs --nav ${DATA}/base.nav
                        --base-position ${base_ecef} --ref ${rover_ecef} --elevation-mask 15 ${mode_args}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gnsensors-rtk exited ${rc}\n${err}")
endif()
string(REGEX REPLACE "\n$" "" out "${out}")
string(REGEX MATCH "[^\n]*$" last "${out}")
message(STATUS "${MODE}: ${last}")
set(num "([0-9]+\\.[0-9][0-9][0-9][0-9])")
if(NOT last MATCHES "^epochs ([0-9]+)/([0-9]+) fixed ([0-9]+) rms_e ${num} rms_n ${num} rms_u ${num} rms_3d ${num}$")
  message(FATAL_ERROR "last line is not 'epochs SOLVED/TOTAL fixed FIXED rms_e E rms_n N rms_u U rms_3d D': '${last}'")
endif()
set(solved ${CMAKE_MATCH_1})
set(total ${CMAKE_MATCH_2})
set(fixed ${CMAKE_MATCH_3})
to_tenth_mm(${CMAKE_MATCH_4} e)
to_tenth_mm(${CMAKE_MATCH_5} n)
to_tenth_mm(${CMAKE_MATCH_6} u)
to_tenth_mm(${CMAKE_MATCH_7} d)
math(EXPR sum "${e} * ${e} + ${n} * ${n} + ${u} * ${u}")
math(EXPR lo "(${d} - 2) * (${d} - 2)")
math(EXPR hi "(${d} + 2) * (${d} + 2)")
if(sum LESS lo OR sum GREATER hi)
  message(FATAL_ERROR "rms_3d is not the root of the E, N, U squares")
endif()
if(NOT total EQUAL 301 OR NOT solved EQUAL 301)
  message(FATAL_ERROR "solved ${solved} of ${total} epochs; every one of 301 must be solved")
endif()
if(fixed LESS goal_fixed)
  message(FATAL_ERROR "fixed ${fixed} epochs; the goal is at least ${goal_fixed}")
endif()
if(d GREATER goal_rms)
  message(FATAL_ERROR "3D RMS ${d} (0.1 mm) above the goal ${goal_rms}")
endif()
# Every epoch has its line with a status and an ENU error, and as many say fixed as the summary counts.
string(REGEX MATCHALL "\n[0-9-]+ [0-9:.]+ GPST (fixed|float|single) sats [0-9]+ ratio [0-9.]+ x [-0-9.]+ y [-0-9.]+ z [-0-9.]+ e [-0-9.]+ n [-0-9.]+ u [-0-9.]+" lines "\n${out}")
list(LENGTH lines count)
string(REGEX MATCHALL "GPST fixed" fixed_lines "${out}")
list(LENGTH fixed_lines fixed_count)
if(NOT count EQUAL solved OR NOT fixed_count EQUAL fixed)
  message(FATAL_ERROR "${count} epoch lines (${fixed_count} fixed) for ${solved} solved (${fixed} fixed)")
endif()
