# Each source folder is one object target; the internal static library (which the tests link) and the
# shared library are both assembled from the same objects, so every file is compiled once.

set(GNS_WARNINGS -Wall -Wextra -Wshadow -Wpedantic -Werror)

# gns_add_family(NAME SOURCES file... [DEPS target...])
#   NAME  the folder's target, e.g. gns_matrix
#   DEPS  other family targets whose headers this one may include (usage requirements only)
function(gns_add_family name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${GNS_WARNINGS})
  target_compile_definitions(${name} PRIVATE GNSENSORS_BUILDING)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC gns_boundscheck_headers ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY GNS_FAMILIES ${name})
endfunction()

function(gns_assemble_library)
  get_property(families GLOBAL PROPERTY GNS_FAMILIES)
  set(objects "")
  foreach(f IN LISTS families)
    list(APPEND objects $<TARGET_OBJECTS:${f}>)
  endforeach()
  if(TARGET gns_boundscheck)
    list(APPEND objects $<TARGET_OBJECTS:gns_boundscheck>)
  endif()

  find_package(Threads REQUIRED)

  # Internal static target: all library code, internals reachable. Tests link this.
  add_library(gnsensors_internal STATIC ${objects})
  target_include_directories(gnsensors_internal PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${GNS_GENERATED_INCLUDE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(gnsensors_internal PUBLIC gns_boundscheck_headers gns_boundscheck_link Threads::Threads m ${CMAKE_DL_LIBS})

  # The shared library the engine loads: only the declared C functions and tables are visible.
  add_library(gnsensors SHARED ${objects})
  add_library(gnsensors::gnsensors ALIAS gnsensors)
  target_include_directories(gnsensors PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${GNS_GENERATED_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(gnsensors PRIVATE gns_boundscheck_link Threads::Threads m ${CMAKE_DL_LIBS}
                                          ${GNSENSORS_OHOS_LIBRARIES})
  target_link_options(gnsensors PRIVATE -Wl,--build-id=sha1)
  # Every symbol the library needs must resolve at link time. Not for fuzzing builds: Clang links its
  # sanitizer runtimes into executables only, so a sanitized shared library leaves them to the loader.
  if(NOT GNSENSORS_BUILD_FUZZERS)
    target_link_options(gnsensors PRIVATE -Wl,--no-undefined -Wl,-z,defs)
  endif()
  set_target_properties(gnsensors PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()
