# SPDX-License-Identifier: Apache-2.0
# A static x86-64 build against musl instead of glibc, for the reproducibility dump (the repro-musl suite).
# Debian has no libstdc++ for musl, so C++ compiles with the system's libstdc++ headers in front of musl's C
# headers (tests/repro/musl/libstdcxx_on_musl.h supplies the few glibc names they use) and links statically
# with musl's C library and math (through Debian's musl-gcc wrapper), Debian's static libstdc++ and three
# stand-ins (tests/repro/musl/runtime.c). Only the library's objects and repro_dump are meant to be built.
find_program(GNS_MUSL_GCC musl-gcc)
set(GNS_MUSL_INCLUDE /usr/include/x86_64-linux-musl)
if(NOT GNS_MUSL_GCC OR NOT IS_DIRECTORY ${GNS_MUSL_INCLUDE})
  message(FATAL_ERROR "musl not found (musl-gcc, ${GNS_MUSL_INCLUDE}): install Debian's musl-tools")
endif()
set(CMAKE_C_COMPILER ${GNS_MUSL_GCC})
set(CMAKE_CXX_COMPILER g++)
execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE gns_gcc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND g++ -print-file-name=include OUTPUT_VARIABLE gns_gcc_include
                OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(gns_musl_support ${CMAKE_CURRENT_LIST_DIR}/../../tests/repro/musl ABSOLUTE)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc -isystem /usr/include/c++/${gns_gcc_version} \
-isystem /usr/include/x86_64-linux-gnu/c++/${gns_gcc_version} -isystem ${gns_gcc_include} \
-isystem ${GNS_MUSL_INCLUDE} -include ${gns_musl_support}/libstdcxx_on_musl.h")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# A C++ link goes through the musl-gcc wrapper too, with the C++ compiler as the one it runs, so that it
# links musl's start files, C library and math as a C link does.
set(CMAKE_CXX_LINK_EXECUTABLE
    "env REALGCC=<CMAKE_CXX_COMPILER> ${GNS_MUSL_GCC} <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
# Read by tests/repro/CMakeLists.txt, which links the stand-ins into repro_dump.
set(GNS_MUSL ON)
set(GNS_MUSL_RUNTIME ${gns_musl_support}/runtime.c)
# The test packages are glibc builds, found so that the project configures; no target built here uses them.
set(CMAKE_LIBRARY_ARCHITECTURE x86_64-linux-gnu)
