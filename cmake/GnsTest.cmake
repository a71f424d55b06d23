# gns_add_test(NAME SOURCES file... [LIBS target...])
#   One GoogleTest executable linked against the internal static library and the test support, run by
#   CTest as one test (under the cross emulator for a cross build).
function(gns_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:gns_alloc_failure>)
  target_compile_options(${name} PRIVATE ${GNS_WARNINGS})
  target_link_libraries(${name} PRIVATE gns_test_support gnsensors_internal GTest::gmock GTest::gtest_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
endfunction()
