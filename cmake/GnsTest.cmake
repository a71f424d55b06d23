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
# through directories that hold nothing else (never the host's /usr/include itself). GeographicLib is
# compiled, so it exists only for native builds: gns_test_use_geographiclib() sets <target>'s
# GNS_HAVE_GEOGRAPHICLIB definition to 1 when it is available and to 0 when not.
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

function(gns_test_use_geographiclib target)
  if(NOT CMAKE_CROSSCOMPILING)
    # Debian ships GeographicLib's find module outside CMake's default module path.
    list(APPEND CMAKE_MODULE_PATH /usr/share/cmake/geographiclib)
    find_package(GeographicLib QUIET)
    if(NOT GeographicLib_FOUND)
      message(STATUS "GeographicLib not found: ${target} runs without its GeographicLib comparisons")
    endif()
  endif()
  if(GeographicLib_FOUND)
    target_link_libraries(${target} PRIVATE ${GeographicLib_LIBRARIES})
    target_include_directories(${target} SYSTEM PRIVATE ${GeographicLib_INCLUDE_DIRS})
    target_compile_definitions(${target} PRIVATE GNS_HAVE_GEOGRAPHICLIB=1)
  else()
    target_compile_definitions(${target} PRIVATE GNS_HAVE_GEOGRAPHICLIB=0)
  endif()
endfunction()
