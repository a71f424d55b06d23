# SPDX-License-Identifier: Apache-2.0
# The positioning tools' command lines: --help, the documented exit codes, errors that name the file and the
# line, and the CSV output of gnsensors-spp.
#   cmake -DSPP=... -DORBITS=... [-DEMULATOR=...] -DDATA=tests/data/gnss -DWORK=dir -P tool_cli.cmake

# expect(CODE REGEX command...): runs the command, requires its exit code and its stdout+stderr to match.
function(expect code regex)
  execute_process(COMMAND ${EMULATOR} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code)
    message(FATAL_ERROR "${ARGN}\nexited ${rc}, expected ${code}\n${out}${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${regex}")
    message(FATAL_ERROR "${ARGN}\noutput does not match '${regex}':\n${out}${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(obs ${DATA}/07590920.05o)
set(nav ${DATA}/07590920.05n)

expect(0 "usage: gnsensors-spp --obs FILE --nav FILE.*Exit codes" ${SPP} --help)
expect(0 "usage: gnsensors-orbits --nav FILE.*Exit codes" ${ORBITS} --help)
expect(1 "--obs and at least one --nav are required" ${SPP} --obs ${obs})
expect(1 "unknown option --frobnicate" ${SPP} --obs ${obs} --nav ${nav} --frobnicate 1)
expect(1 "--ref needs X,Y,Z" ${SPP} --obs ${obs} --nav ${nav} --ref 1,2)
expect(1 "--elevation-mask needs degrees" ${SPP} --obs ${obs} --nav ${nav} --elevation-mask 95)
expect(1 "option --nav needs a value" ${SPP} --obs ${obs} --nav)
expect(1 "--nav and --sp3 are required" ${ORBITS} --nav ${nav})
expect(2 "no-such-file.05o: cannot open" ${SPP} --obs ${WORK}/no-such-file.05o --nav ${nav})

# A navigation file cut inside a record, and an observation file with a damaged epoch line: the error names
# the file and the line.
file(READ ${nav} text)
string(SUBSTRING "${text}" 0 1500 cut)
file(WRITE ${WORK}/cut.05n "${cut}")
expect(2 "cut.05n:21: file ends inside a navigation record" ${SPP} --obs ${obs} --nav ${WORK}/cut.05n)
file(READ ${obs} text)
string(REPLACE " 05  4  2  0  0 30.0000000  0  8G" " 05 14  2  0  0 30.0000000  0  8G" damaged "${text}")
file(WRITE ${WORK}/damaged.05o "${damaged}")
expect(2 "damaged.05o:27: epoch time missing or out of range" ${SPP} --obs ${WORK}/damaged.05o --nav ${nav})
expect(2 "cut.05n:21:" ${ORBITS} --nav ${WORK}/cut.05n --sp3 ${DATA}/igs15904.sp3)

# An observation file cut inside its last epoch: the epochs before it are solved, the cut is named, exit 4.
file(READ ${obs} text)
string(FIND "${text}" " 05  4  2  0 59 30.005" last)
math(EXPR cutAt "${last} + 200")
string(SUBSTRING "${text}" 0 ${cutAt} cut)
file(WRITE ${WORK}/cut.05o "${cut}")
expect(4 "epochs 11[0-9]/119.*cut.05o:[0-9]+: file ends inside an epoch" ${SPP} --obs ${WORK}/cut.05o --nav ${nav}
       --ref -3976219.5082,3382372.5671,3652512.9849)

# Nothing to solve with: a navigation file of another day leaves every epoch without an ephemeris.
expect(3 "epochs 0/120" ${SPP} --obs ${obs} --nav ${DATA}/brdc1820.10n --ref 0,0,6400000)
expect(3 "rejected" ${SPP} --obs ${obs} --nav ${DATA}/brdc1820.10n)
expect(0 "UTC lat 35\\.16" ${SPP} --obs ${obs} --nav ${nav})
expect(3 "no satellite" ${ORBITS} --nav ${nav} --sp3 ${DATA}/igs15904.sp3)

# More navigation files: the same records twice, and GLONASS records beside them, change nothing.
set(ref -3976219.5082,3382372.5671,3652512.9849)
execute_process(COMMAND ${EMULATOR} ${SPP} --obs ${obs} --nav ${nav} --ref ${ref} OUTPUT_VARIABLE one)
execute_process(COMMAND ${EMULATOR} ${SPP} --obs ${obs} --nav ${nav} --nav ${DATA}/brdc0910.09g --nav ${nav}
                --ref ${ref} OUTPUT_VARIABLE three)
if(NOT one STREQUAL three OR NOT one MATCHES "epochs 115/120")
  message(FATAL_ERROR "three navigation files gave another output than one")
endif()

# The mask decides which of the first epoch's 8 satellites count (7 above 15 degrees, 5 above 30).
expect(0 "^2005-04-01 23:59:47.000 UTC lat [0-9.]+ lon [0-9.]+ h [0-9.]+ sats 8 " ${SPP} --obs ${obs} --nav ${nav}
       --elevation-mask 0)
expect(0 "^2005-04-01 23:59:47.000 UTC lat [0-9.]+ lon [0-9.]+ h [0-9.]+ sats 7 " ${SPP} --obs ${obs} --nav ${nav})
expect(0 "^2005-04-01 23:59:47.000 UTC lat [0-9.]+ lon [0-9.]+ h [0-9.]+ sats 5 " ${SPP} --obs ${obs} --nav ${nav}
       --elevation-mask 30)

# The CSV: a header and one row per epoch, the solved rows with their ENU errors.
expect(0 "epochs 11[5-9]/120" ${SPP} --obs ${obs} --nav ${nav} --ref -3976219.5082,3382372.5671,3652512.9849
       --csv ${WORK}/spp.csv)
file(STRINGS ${WORK}/spp.csv rows)
list(LENGTH rows count)
if(NOT count EQUAL 121)
  message(FATAL_ERROR "spp.csv has ${count} lines, expected a header and 120 rows")
endif()
list(GET rows 0 header)
if(NOT header STREQUAL "utc,gps_week,gps_sec,status,sats,lat_deg,lon_deg,height_m,x_m,y_m,z_m,clock_m,gdop,pdop,hdop,vdop,tdop,e_m,n_m,u_m,excluded,systems")
  message(FATAL_ERROR "unexpected CSV header: ${header}")
endif()
list(GET rows 1 first)
if(NOT first MATCHES "^2005-04-01 23:59:47.000,1316,518400.000,solved,[0-9]+,35\\.16[0-9]+,139\\.61[0-9]+,")
  message(FATAL_ERROR "unexpected first CSV row (UTC is GPS - 13 s in 2005): ${first}")
endif()
# Nothing excluded (no --raim), GPS the only system of the 2005 files.
if(NOT first MATCHES ",,G$")
  message(FATAL_ERROR "the first CSV row does not end with an empty excluded column and systems G: ${first}")
endif()
