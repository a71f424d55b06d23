# SPDX-License-Identifier: Apache-2.0
# gnsensors-rtk's command line: the exit code and message of each bad option, with no work done.
#   cmake -DTOOL=... [-DEMULATOR=...] -DWORK=<scratch dir> -P rtk_cli.cmake
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/not-rinex.obs "this is not a RINEX file\n")
set(base "--base-position=-3817681.1213,3562839.4311,3650159.1593")
set(files --rover ${WORK}/not-rinex.obs --base ${WORK}/not-rinex.obs --nav ${WORK}/not-rinex.obs)

# Each case: the expected exit code, a text stderr must hold, then the arguments.
function(expect code text)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code OR NOT err MATCHES "${text}")
    message(FATAL_ERROR "gnsensors-rtk ${ARGN}\nexited ${rc} (want ${code}) with stderr:\n${err}\n(want '${text}')")
  endif()
endfunction()

expect(1 "--rover, --base, --base-position and at least one --nav are required" ${files})
expect(1 "--base-position needs X,Y,Z" ${files} --base-position 1,2)
expect(1 "--progress needs auto, on or off" ${files} ${base} --progress sometimes)
# A point Ecef2Lla refuses, and one far from the surface, are refused rather than used.
expect(1 "--base-position needs X,Y,Z" ${files} --base-position 0,0,0)
# The reference in the shared forms and with the shared refusals, checked before any file is read.
expect(1 "--ref: the point 0\\.000,0\\.000,0\\.000 has no geodetic position" ${files} ${base} --ref 0,0,0)
expect(1 "lies [0-9.]+ km above the ellipsoid" ${files} ${base} --ref=1e7,0,0)
expect(1 "--ref needs X,Y,Z in metres \\(ECEF\\) or 'header'" ${files} ${base} --ref 1,2)
expect(1 "--ref-llh needs a latitude in \\[-90, 90\\]" ${files} ${base} --ref-llh=95,137,100)
expect(1 "give one reference" ${files} ${base} --ref header --ref-llh 35,137,100)
expect(1 "--time needs utc or gpst" ${files} ${base} --time=tai)
expect(1 "only one input may be - \\(standard input\\)" --rover - --base - --nav ${WORK}/not-rinex.obs ${base})
expect(1 "--ambiguity needs continuous or instantaneous" ${files} ${base} --ambiguity=fast)
expect(1 "--systems needs letters of GRECJ" ${files} ${base} --systems GX)
expect(1 "--elevation-mask needs degrees" ${files} ${base} --elevation-mask 90)
expect(1 "unknown option --frequencies" ${files} ${base} --frequencies dual)
expect(1 "unknown option --frequencies\n" ${files} ${base} --frequencies=dual)
expect(1 "option --csv needs a value" ${files} ${base} --csv)
# Every option in the = form reaches the file reader, which refuses the file with its name.
expect(2 "not-rinex.obs" --rover=${WORK}/not-rinex.obs --base=${WORK}/not-rinex.obs --nav=${WORK}/not-rinex.obs
       ${base} --ambiguity=instantaneous --systems=GE --elevation-mask=10)
execute_process(COMMAND ${EMULATOR} ${TOOL} --version RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^gnsensors-rtk [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "--version exited ${rc}:\n${out}")
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} --help RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: gnsensors-rtk --rover OBS --base OBS --nav NAV")
  message(FATAL_ERROR "--help exited ${rc}:\n${out}")
endif()
