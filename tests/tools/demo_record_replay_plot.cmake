# SPDX-License-Identifier: Apache-2.0
# The capture demo end to end: records two seconds with a picture, replays the recording at its own pace
# for three seconds (room for the whole recording) while recording the replay, and checks that both
# pictures are well-formed SVG with six panels and that the replay drained as many records of each sensor
# as were recorded. The table's first line and the picture's title name the source: "simulated", then
# "replay of" the recording.
#   -DDEMO=<gnsensors-demo> -DXMLLINT=<xmllint> -DWORK=<scratch directory>
file(MAKE_DIRECTORY ${WORK})
set(recorded ${WORK}/recorded.csv)
set(replayed ${WORK}/replayed.csv)

function(run_demo)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GNSENSORS_LOG_LEVEL=off ${DEMO} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gnsensors-demo ${ARGN} exited ${rc}:\n${out}\n${err}")
  endif()
  set(demo_output "${out}" PARENT_SCOPE)
endfunction()

# The table's header line and the picture's title both name the source and the drain period.
function(check_source svg source)
  string(REGEX MATCH "^libgnsensors capture demo: [^\n]*" header "${demo_output}")
  if(NOT header MATCHES ", ${source}, [0-9.]+ s, drains every 500 ms$")
    message(FATAL_ERROR "the table's header does not name the source '${source}': ${header}")
  endif()
  execute_process(COMMAND ${XMLLINT} --xpath "string(/*[local-name()='svg']/*[local-name()='text'][1])" ${svg}
                  OUTPUT_VARIABLE title)
  string(STRIP "${title}" title)
  if(NOT title STREQUAL "libgnsensors capture: ${source}, drained every 500 ms")
    message(FATAL_ERROR "${svg}'s title does not name the source '${source}': ${title}")
  endif()
endfunction()

function(check_svg svg)
  execute_process(COMMAND ${XMLLINT} --noout ${svg} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${svg} is not well-formed XML:\n${err}")
  endif()
  execute_process(COMMAND ${XMLLINT} --xpath "count(//*[local-name()='g'][@class='panel'])" ${svg}
                  OUTPUT_VARIABLE panels)
  string(STRIP "${panels}" panels)
  if(NOT panels STREQUAL "6")
    message(FATAL_ERROR "${svg} has ${panels} panels, not 6")
  endif()
endfunction()

function(count_rows csv sensor out)
  file(STRINGS ${csv} rows REGEX "^${sensor},")
  list(LENGTH rows n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

run_demo(--seconds 2 --csv ${recorded} --plot ${WORK}/recorded.svg)
check_svg(${WORK}/recorded.svg)
check_source(${WORK}/recorded.svg "simulated")
run_demo(--seconds 3 --replay ${recorded} --replay-speed 1 --csv ${replayed} --plot ${WORK}/replayed.svg)
check_svg(${WORK}/replayed.svg)
check_source(${WORK}/replayed.svg "replay of ${recorded}")
foreach(sensor accelerometer gyroscope uncalibrated_gyroscope magnetometer barometer)
  count_rows(${recorded} ${sensor} want)
  count_rows(${replayed} ${sensor} got)
  if(want EQUAL 0 OR NOT got EQUAL want)
    message(FATAL_ERROR "${sensor}: ${want} rows recorded, ${got} replayed")
  endif()
endforeach()
