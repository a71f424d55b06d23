# SPDX-License-Identifier: Apache-2.0
# The capture demo's exit codes and messages: each case runs the demo and checks its exit code, that its
# standard error matches a pattern, and, for a refusal, that no capture ran (no table was printed).
#   -DDEMO=<gnsensors-demo> -DWORK=<scratch directory>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

# expect(<exit code> <stderr regex> <captured: YES|NO> <argument>...), run with GNSENSORS_LOG_LEVEL=off and
# the variables in the list EXTRA_ENV (NAME=value items).
function(expect want pattern captured)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env GNSENSORS_LOG_LEVEL=off ${EXTRA_ENV} ${DEMO} ${ARGN}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(why "")
  if(NOT rc STREQUAL want)
    string(APPEND why " exited ${rc}, not ${want};")
  endif()
  if(NOT err MATCHES "${pattern}")
    string(APPEND why " stderr does not match '${pattern}';")
  endif()
  string(FIND "${out}" "t = " table)
  if(captured AND table EQUAL -1)
    string(APPEND why " no table was printed;")
  elseif(NOT captured AND NOT table EQUAL -1)
    string(APPEND why " it captured before refusing;")
  endif()
  if(NOT why STREQUAL "")
    set(failures "${failures}\n  ${EXTRA_ENV} gnsensors-demo ${ARGN}:${why}\n    stdout: ${out}\n    stderr: ${err}" PARENT_SCOPE)
  endif()
endfunction()

# --version prints the version and runs nothing.
execute_process(COMMAND ${DEMO} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^gnsensors-demo [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  set(failures "${failures}\n  gnsensors-demo --version: exited ${rc}, printed '${out}'")
endif()

# Command lines that are refused (2) before anything runs, each with its reason.
expect(2 "--replay-speed takes a number >= 0 \\(0: as fast as possible\\), not '-3'" NO --replay-speed -3)
expect(2 "--replay-speed takes a number >= 0 \\(0: as fast as possible\\), not 'fast'" NO --replay-speed fast)
expect(2 "--replay-speed takes a number >= 0 \\(0: as fast as possible\\), not '1e-400'" NO --replay-speed 1e-400)
expect(2 "--drain-ms takes a whole number of ms from 10 to 60000, not '-5'" NO --drain-ms -5)
expect(2 "--plot writes SVG: its file name must end in .svg, not 'x.png'" NO --plot x.png)
expect(2 "--seconds takes a number above 0" NO --seconds 0)
# Outputs that cannot be written fail (1) with the reason before capture starts.
expect(1 "cannot write missing-dir/x.svg: No such file or directory" NO --plot missing-dir/x.svg)
expect(1 "cannot write missing-dir/x.csv: No such file or directory" NO --csv missing-dir/x.csv)
# A recording to replay that cannot be replayed is an error (1) with the reason, before any capture and
# before any output file is made; the same whether --replay names it or GNSENSORS_HOST_REPLAY does.
file(WRITE ${WORK}/empty.csv "")
file(WRITE ${WORK}/garbage.csv "# only a comment\nnot,a,row\naccelerometer,12,x,y,z\n\n")
file(MAKE_DIRECTORY ${WORK}/a-directory.csv)
expect(1 "cannot replay missing.csv: it does not exist \\(No such file or directory\\)" NO
       --replay missing.csv --csv never.csv)
expect(1 "cannot replay empty.csv: the file is empty" NO --replay empty.csv)
expect(1 "cannot replay garbage.csv: it holds no valid row" NO --replay garbage.csv --plot never.svg)
expect(1 "cannot replay a-directory.csv: not a regular file \\(a directory\\)" NO --replay a-directory.csv)
set(EXTRA_ENV GNSENSORS_HOST_REPLAY=garbage.csv)
expect(1 "cannot replay garbage.csv: it holds no valid row" NO --seconds 1)
set(EXTRA_ENV "")
foreach(output never.csv never.svg)
  if(EXISTS ${WORK}/${output})
    set(failures "${failures}\n  a refused replay still created ${output}")
  endif()
endforeach()

# A short run with nobody walking: the step counter delivered its (unchanged) count, so no sensor is silent.
expect(0 "^$" YES --seconds 1)

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "unexpected demo behaviour:${failures}")
endif()
