# SPDX-License-Identifier: Apache-2.0
# gns_add_test(NAME SOURCES file... [LIBS target...])
#   One GoogleTest executable linked against the internal static library and the test support, run by
#   CTest as one test (under the cross emulator for a cross build).
function(gns_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:gns_alloc_failure>)
  target_compile_options(${name} PRIVATE ${GNS_WARNINGS})
  target_link_libraries(${name} PRIVATE gns_build_flags gns_test_support gnsensors_internal GTest::gmock GTest::gtest_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()

# Test-only oracle libraries. Eigen and Boost are header-only, so a cross build uses the host's headers
# through directories that hold nothing else (never the host's /usr/include itself). GeographicLib and MPFR
# are compiled, so they exist only for native builds: a native build requires them (the install scripts
# install them), and a cross build goes without, saying so with a skipped test (gns_test_oracle_missing).
function(gns_test_use_eigen target)
  if(CMAKE_CROSSCOMPILING)
    target_include_directories(${target} SYSTEM PRIVATE /usr/include/eigen3)
  else()
    find_package(Eigen3 3.3 REQUIRED NO_MODULE)
    target_link_libraries(${target} PRIVATE Eigen3::Eigen)
  endif()
endfunction()

function(gns_test_use_boost target)
  set(dir ${CMAKE_BINARY_DIR}/host-headers/boost-only)
  if(NOT EXISTS ${dir}/boost)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK /usr/include/boost ${dir}/boost SYMBOLIC)
  endif()
  target_include_directories(${target} SYSTEM PRIVATE ${dir})
endfunction()

# gns_test_oracle_missing(NAME TEXT): a CTest entry NAME that reports itself skipped with TEXT, for checks a
# cross build cannot make, so that the test output shows what did not run.
function(gns_test_oracle_missing name text)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "not run in this cross build: ${text}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "not run in this cross build")
endfunction()

# Sets <target>'s GNS_HAVE_GEOGRAPHICLIB definition to 1 with GeographicLib (every native build) and to 0
# without (cross builds, which then list the comparisons as skipped).
function(gns_test_use_geographiclib target)
  if(CMAKE_CROSSCOMPILING)
    target_compile_definitions(${target} PRIVATE GNS_HAVE_GEOGRAPHICLIB=0)
    gns_test_oracle_missing(${target}_geographiclib_comparisons
      "${target}'s comparisons with GeographicLib (a host library)")
    return()
  endif()
  # Debian ships GeographicLib's find module outside CMake's default module path.
  list(APPEND CMAKE_MODULE_PATH /usr/share/cmake/geographiclib)
  find_package(GeographicLib QUIET)
  if(NOT GeographicLib_FOUND)
    message(FATAL_ERROR "GeographicLib not found (libgeographiclib-dev), which ${target} compares with: "
                        "run scripts/install-deps")
  endif()
  target_link_libraries(${target} PRIVATE ${GeographicLib_LIBRARIES})
  target_include_directories(${target} SYSTEM PRIVATE ${GeographicLib_INCLUDE_DIRS})
  target_compile_definitions(${target} PRIVATE GNS_HAVE_GEOGRAPHICLIB=1)
endfunction()
