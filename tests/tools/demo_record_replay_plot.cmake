# The capture demo end to end: records two seconds with a picture, replays the recording at its own pace
# for three seconds (room for the whole recording) while recording the replay, and checks that both
# pictures are well-formed SVG with six panels and that the replay drained as many records of each sensor
# as were recorded.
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
run_demo(--seconds 3 --replay ${recorded} --replay-speed 1 --csv ${replayed} --plot ${WORK}/replayed.svg)
check_svg(${WORK}/replayed.svg)
foreach(sensor accelerometer gyroscope uncalibrated_gyroscope magnetometer barometer)
  count_rows(${recorded} ${sensor} want)
  count_rows(${replayed} ${sensor} got)
  if(want EQUAL 0 OR NOT got EQUAL want)
    message(FATAL_ERROR "${sensor}: ${want} rows recorded, ${got} replayed")
  endif()
endforeach()
