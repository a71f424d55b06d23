# SPDX-License-Identifier: Apache-2.0
# The positioning tools' command lines: --help, the documented exit codes, errors that name the file and the
# line, and the CSV output of gnsensors-spp.
#   cmake -DSPP=... -DORBITS=... [-DEMULATOR=...] -DDATA=tests/data/gnss -DXMLLINT=xmllint [-DGZIP_INPUT=ON|OFF]
#         -DWORK=dir -P tool_cli.cmake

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
expect(3 "epochs 0/120" ${SPP} --obs ${obs} --nav ${DATA}/brdc1820.10n --ref -3976219.5082,3382372.5671,3652512.9849)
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

# Every option takes its value as "--opt VALUE" or "--opt=VALUE"; --version on both tools; a flag given a value,
# an unknown option in either form and an option whose value is missing (the next argument being another
# option) are named.
expect(0 "^gnsensors-spp [0-9]+\\.[0-9]+\\.[0-9]+\n$" ${SPP} --version)
expect(0 "^gnsensors-orbits [0-9]+\\.[0-9]+\\.[0-9]+\n$" ${ORBITS} --version)
expect(1 "unknown option --frobnicate\n" ${SPP} --obs ${obs} --nav ${nav} --frobnicate=1)
expect(1 "unknown option -x\n" ${ORBITS} -x)
expect(1 "option --per-satellite takes no value" ${ORBITS} --nav ${nav} --sp3 ${DATA}/igs15904.sp3 --per-satellite=1)
expect(1 "option --nav needs a value" ${SPP} --obs ${obs} --nav --csv ${WORK}/never.csv)
expect(1 "option --csv needs a value" ${SPP} --obs ${obs} --nav ${nav} --csv=)
execute_process(COMMAND ${EMULATOR} ${SPP} --obs=${obs} --nav=${nav} --ref=${ref} --elevation-mask=15 OUTPUT_VARIABLE equals)
if(NOT equals STREQUAL one)
  message(FATAL_ERROR "the --opt=VALUE form gave another output than --opt VALUE:\n${equals}")
endif()

# References: as latitude, longitude and height (the station's, to 1e-11 degree), and from the header's APPROX
# POSITION XYZ (the same point here), give the RMS of the ECEF reference; a point the geodetic conversion
# refuses (the centre, the axis) or one far from the ellipsoid (latitude, longitude and height given as ECEF)
# is refused, as is a header without a usable approximate position.
string(REGEX MATCH "epochs 115/120[^\n]*" rms ${one})
expect(0 "${rms}" ${SPP} --obs ${obs} --nav ${nav} --ref-llh 35.16087503880,139.61383725278,70.1535)
expect(0 "${rms}" ${SPP} --obs ${obs} --nav ${nav} --ref header)
expect(1 "0\\.000,0\\.000,0\\.000 has no geodetic position" ${SPP} --obs ${obs} --nav ${nav} --ref 0,0,0)
expect(1 "has no geodetic position" ${SPP} --obs ${obs} --nav ${nav} --ref 0,0,6400000)
expect(1 "35\\.130,136\\.970,100\\.000 has no geodetic position.*--ref-llh LAT,LON,H" ${SPP} --obs ${obs} --nav ${nav}
       --ref 35.13,136.97,100)
expect(1 "lies 11[0-9][0-9]\\.[0-9]+ km below the ellipsoid \\(at most 100 km accepted\\)" ${SPP} --obs ${obs} --nav ${nav}
       --ref 3000000,3000000,3000000)
expect(1 "km above the ellipsoid" ${SPP} --obs ${obs} --nav ${nav} --ref-llh 35,139,150000)
expect(1 "--ref-llh needs a latitude in \\[-90, 90\\]" ${SPP} --obs ${obs} --nav ${nav} --ref-llh 95,139,70)
expect(1 "--ref-llh needs LAT,LON,H" ${SPP} --obs ${obs} --nav ${nav} --ref-llh 35,139)
expect(1 "give one reference" ${SPP} --obs ${obs} --nav ${nav} --ref ${ref} --ref-llh 35,139,70)
file(READ ${obs} text)
string(REPLACE " -3976219.5082  3382372.5671  3652512.9849" "        0.0000        0.0000        0.0000" zero "${text}")
file(WRITE ${WORK}/zero-approx.05o "${zero}")
expect(2 "zero-approx.05o: --ref header \\(APPROX POSITION XYZ\\): the point 0\\.000,0\\.000,0\\.000 has no geodetic"
       ${SPP} --obs ${WORK}/zero-approx.05o --nav ${nav} --ref header)
string(REGEX REPLACE "[^\n]*APPROX POSITION XYZ\n" "" none "${text}")
file(WRITE ${WORK}/no-approx.05o "${none}")
expect(2 "no-approx.05o: --ref header: the observation file's header has no APPROX POSITION XYZ"
       ${SPP} --obs ${WORK}/no-approx.05o --nav ${nav} --ref header)

# A full disk: standard output, the CSV, the NMEA file and the picture, each written to /dev/full, make the
# tool exit 5 naming what failed, never 0 with the lines lost.
foreach(run "${SPP};--obs;${obs};--nav;${nav}" "${ORBITS};--nav;${DATA}/brdc1820.10n;--sp3;${DATA}/igs15904.sp3")
  execute_process(COMMAND ${EMULATOR} ${run} OUTPUT_FILE /dev/full RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 5 OR NOT err MATCHES "standard output: write failed: No space left on device")
    message(FATAL_ERROR "${run}\nto a full disk exited ${rc}, expected 5:\n${err}")
  endif()
endforeach()
foreach(output csv nmea plot)
  expect(5 "/dev/full: write failed: No space left on device" ${SPP} --obs ${obs} --nav ${nav} --${output} /dev/full)
endforeach()
expect(5 "no-such-dir/out.csv: cannot open for writing" ${SPP} --obs ${obs} --nav ${nav} --csv ${WORK}/no-such-dir/out.csv)

# The time scale of the lines: GPS time is UTC + 13 s in 2005; UTC by default.
expect(0 "^2005-04-02 00:00:00.000 GPST lat " ${SPP} --obs ${obs} --nav ${nav} --time gpst)
expect(0 "^2005-04-01 23:59:47.000 UTC lat " ${SPP} --obs ${obs} --nav ${nav} --time=utc)
expect(1 "--time needs utc or gpst" ${SPP} --obs ${obs} --nav ${nav} --time tai)

# Epochs past the validity of the leap seconds used (the same hour moved to 2035, GPS - UTC 18 s by the table)
# are warned about once.
string(REPLACE " 05  4  " " 35  4  " later "${text}")
file(WRITE ${WORK}/later.05o "${later}")
execute_process(COMMAND ${EMULATOR} ${SPP} --obs ${WORK}/later.05o --nav ${nav} --leap-seconds none OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
# The navigation file's GPS-UTC parameters (13 s, from 2005) hold to the end of June 2005, so the epochs take
# the table's 18 s, past its own validity: a note and a warning, each once. (--leap-seconds none: the library's
# table alone, whatever list the machine has.)
string(REGEX MATCHALL "warning: 2035-04-01 23:59:42\\.000 UTC is past the validity of the library's leap-second table"
       warnings "${err}")
string(REGEX MATCHALL "note: 2035-04-01 23:59:42\\.000 UTC is past the validity of the navigation files' GPS-UTC parameters \\(to 2005-07-01 00:00 UTC\\)"
       notes "${err}")
list(LENGTH warnings count)
list(LENGTH notes noted)
if(NOT count EQUAL 1 OR NOT noted EQUAL 1 OR NOT out MATCHES "^2035-04-01 23:59:42.000 UTC rejected")
  message(FATAL_ERROR "expected one note and one validity warning for the epochs of 2035, got ${noted} and ${count}:\n${err}\n${out}")
endif()

# UTC comes from the navigation file's broadcast parameters when it carries them: a header stating 14 leap
# seconds moves every line a second back; without its LEAP SECONDS line the table's 13 s of 2005 count.
file(READ ${nav} navText)
string(REPLACE "    13                                                      LEAP SECONDS"
               "    14                                                      LEAP SECONDS" leap14 "${navText}")
file(WRITE ${WORK}/leap14.05n "${leap14}")
expect(0 "^2005-04-01 23:59:46.000 UTC lat " ${SPP} --obs ${obs} --nav ${WORK}/leap14.05n)
string(REGEX REPLACE "[^\n]*LEAP SECONDS\n" "" noLeap "${navText}")
file(WRITE ${WORK}/no-leap.05n "${noLeap}")
expect(0 "^2005-04-01 23:59:47.000 UTC lat " ${SPP} --obs ${obs} --nav ${WORK}/no-leap.05n)

# The picture: a well-formed SVG with the track and east, north and up over time, one point per solved epoch,
# and the reference marked when one is given.
expect(0 "epochs 115/120" ${SPP} --obs ${obs} --nav ${nav} --ref ${ref} --plot ${WORK}/track.svg)
expect(0 "" ${SPP} --obs ${obs} --nav ${nav} --plot=${WORK}/mean.svg)
expect(0 "" ${SPP} --obs ${obs} --nav ${nav} --ref-llh 35.16087503880,139.63583725278,70.1535 --plot ${WORK}/far.svg)
foreach(case "track.svg;count(//*[@class='fix']);115" "track.svg;count(//*[@class='reference']);1"
             "track.svg;count(//*[@class='panel'])-count(//*[@id='panel-track' or @id='panel-east' or @id='panel-north' or @id='panel-up']);0"
             "track.svg;count(//*[@class='panel']);4" "mean.svg;count(//*[@class='reference']);0"
             "mean.svg;count(//*[@class='fix']);115"
             # the reference marked inside the track's frame, even 2 km from every fix
             "far.svg;count(//*[@class='reference' and @cx>=100 and @cx<=620 and @cy>=70 and @cy<=590]);1"
             # each trace over time has tick labels of its own scale
             "track.svg;count(//*[@id='panel-east']//*[@class='y-tick'])>=2 and count(//*[@id='panel-north']//*[@class='y-tick'])>=2 and count(//*[@id='panel-up']//*[@class='y-tick'])>=2;true")
  list(GET case 0 file)
  list(GET case 1 xpath)
  list(GET case 2 want)
  execute_process(COMMAND ${XMLLINT} --xpath "${xpath}" ${WORK}/${file} RESULT_VARIABLE rc OUTPUT_VARIABLE got
                  ERROR_VARIABLE err)
  string(STRIP "${got}" got)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL "${want}")
    message(FATAL_ERROR "${file}: ${xpath} is '${got}', expected ${want}\n${err}")
  endif()
endforeach()

# Leap-second lists: one of our own, the steps since 1980 of the IERS list and one more at the start of 2030
# (TAI - UTC 38 s, so GPS - UTC 19 s), expiring in 2040, with the hash line the format defines (the SHA-1 of
# the digits of the update, the expiry and every step). Named with --leap-seconds it serves the epochs of
# 2035 without a warning; the IERS list of the tests expires in 2027 and is warned about by its name; a list
# whose data no longer match its hash is refused.
set(steps 2524521600 19 2571782400 20 2603318400 21 2634854400 22 2698012800 23 2776982400 24 2840140800 25
          2871676800 26 2918937600 27 2950473600 28 2982009600 29 3029443200 30 3076704000 31 3124137600 32
          3345062400 33 3439756800 34 3550089600 35 3644697600 36 3692217600 37 4102444800 38)
set(updated 3992312697)
set(expiry 4417977600)
set(list "#$\t${updated}\n#@\t${expiry}\n")
set(hashed "${updated}${expiry}")
while(steps)
  list(POP_FRONT steps ntp offset)
  string(APPEND list "${ntp}\t${offset}\n")
  string(APPEND hashed "${ntp}${offset}")
endwhile()
string(SHA1 sha "${hashed}")
string(REGEX REPLACE "(........)(........)(........)(........)(........)" "\\1 \\2 \\3 \\4 \\5" words "${sha}")
file(WRITE ${WORK}/leap-2040.list "${list}#h\t${words}\n")
execute_process(COMMAND ${EMULATOR} ${SPP} --obs ${WORK}/later.05o --nav ${nav} --leap-seconds ${WORK}/leap-2040.list
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out MATCHES "^2035-04-01 23:59:41.000 UTC rejected" OR err MATCHES "warning"
   OR NOT err MATCHES "UTC from the leap-second table of [^\n]*leap-2040.list instead")
  message(FATAL_ERROR "--leap-seconds with a list to 2040 (19 s from 2030):\n${err}\n${out}")
endif()
expect(3 "warning: 2035-04-01 23:59:42.000 UTC is past the validity of the leap-second table of [^\n]*time/leap-seconds.list \\(to 2027-06-28 00:00 UTC\\)"
       ${SPP} --obs ${WORK}/later.05o --nav ${nav} --leap-seconds ${DATA}/../time/leap-seconds.list)
string(REPLACE "#$\t${updated}" "#$\t3992312698" altered "${list}#h\t${words}\n")
file(WRITE ${WORK}/leap-altered.list "${altered}")
expect(2 "leap-altered.list: the hash line is missing or does not match the data" ${SPP} --obs ${obs} --nav ${nav}
       --leap-seconds ${WORK}/leap-altered.list)
expect(2 "no-such.list: cannot open" ${SPP} --obs ${obs} --nav ${nav} --leap-seconds ${WORK}/no-such.list)

# The progress line: asked for, a final line on standard error with the epochs and the share of the file read
# (standard output unchanged); by default none when standard error is no terminal; a compressed input gives the
# mebibytes read instead of a share.
execute_process(COMMAND ${EMULATOR} ${SPP} --obs ${obs} --nav ${nav} --progress on RESULT_VARIABLE rc
                OUTPUT_VARIABLE on_out ERROR_VARIABLE on_err)
execute_process(COMMAND ${EMULATOR} ${SPP} --obs ${obs} --nav ${nav} RESULT_VARIABLE rc_default
                OUTPUT_VARIABLE default_out ERROR_VARIABLE default_err)
# (A slow run, under an emulator, also shows the lines before the last.)
if(NOT rc EQUAL 0 OR NOT on_err MATCHES "^(gnsensors-spp: [0-9]+ epochs, [0-9]+% of the file read\n)*gnsensors-spp: 120 epochs, 100% of the file read, done\n$"
   OR NOT on_out STREQUAL default_out OR NOT default_err STREQUAL "")
  message(FATAL_ERROR "--progress on: exit ${rc}, stderr '${on_err}'; by default: stderr '${default_err}'")
endif()
if(GZIP_INPUT)
  execute_process(COMMAND gzip -c ${obs} OUTPUT_FILE ${WORK}/progress.05o.gz)
  expect(0 "gnsensors-spp: 120 epochs, 0\\.1 MiB read, done\n$" ${SPP} --obs ${WORK}/progress.05o.gz --nav ${nav} --progress=on)
endif()
expect(1 "--progress needs auto, on or off" ${SPP} --obs ${obs} --nav ${nav} --progress sometimes)

# gnsensors-orbits reads its inputs through the input layer: a gzipped navigation file (the container told
# from the content, under a name that hides it) and an SP3 file on standard input give the plain files'
# figures; two inputs on standard input are refused.
set(orbitsArgs --nav ${DATA}/brdc1820.10n --sp3 ${DATA}/igs15904.sp3)
execute_process(COMMAND ${EMULATOR} ${ORBITS} ${orbitsArgs} --per-satellite RESULT_VARIABLE rc OUTPUT_VARIABLE plain)
if(NOT rc EQUAL 0 OR NOT plain MATCHES "\nG rms_3d ")
  message(FATAL_ERROR "gnsensors-orbits on the plain files exited ${rc}:\n${plain}")
endif()
set(navInput ${DATA}/brdc1820.10n)
if(GZIP_INPUT)
  configure_file(${DATA}/brdc1820.10n ${WORK}/brdc1820.10n COPYONLY)
  execute_process(COMMAND gzip -9 -f ${WORK}/brdc1820.10n RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip of the navigation file exited ${rc}")
  endif()
  file(RENAME ${WORK}/brdc1820.10n.gz ${WORK}/brdc1820-gzipped.10n)
  set(navInput ${WORK}/brdc1820-gzipped.10n)
else()
  message(STATUS "the readers of this build have no zlib: the navigation file is read plain")
endif()
execute_process(COMMAND ${EMULATOR} ${ORBITS} --nav ${navInput} --sp3 - --per-satellite
                INPUT_FILE ${DATA}/igs15904.sp3 RESULT_VARIABLE rc OUTPUT_VARIABLE packed ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT packed STREQUAL plain)
  message(FATAL_ERROR "gnsensors-orbits on a gzipped navigation file and the SP3 on standard input exited ${rc}:\n${packed}${err}")
endif()
expect(1 "only one input may be - \\(standard input\\)" ${ORBITS} --nav - --sp3 -)
