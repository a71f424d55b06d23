# SPDX-License-Identifier: Apache-2.0
# Each source folder is one object target; the internal static library (which the tests link) and the
# shared library are both assembled from the same objects, so every file is compiled once.

set(GNS_WARNINGS -Wall -Wextra -Wshadow -Wpedantic -Wconversion -Wsign-conversion -Werror)

# Build settings every target of the project compiles with: the library's families, the tests, the
# benchmarks, the fuzz targets and the tools all link it.
add_library(gns_build_flags INTERFACE)
# Results must not depend on the compiler fusing a multiply and an add: the toolbox's sums are defined
# term by term and must agree bit for bit between x86-64 and arm64.
target_compile_options(gns_build_flags INTERFACE -ffp-contract=off)
if(GNSENSORS_PLATFORM STREQUAL "ohos")
  target_compile_definitions(gns_build_flags INTERFACE GNSENSORS_PLATFORM_OHOS)
endif()

# gns_add_family(NAME SOURCES file... [ROOMS folder...] [LIBS target...])
#   NAME   the folder's target, e.g. gns_matrix
#   ROOMS  folders, relative to the source root, whose headers this family may include besides its own,
#          e.g. matrix for estimation. Each family compiles against an include view of its own: a directory
#          in the build tree holding symbolic links to its own folder and its rooms only, so that
#          #include "matrix/mat_storage.h" reads as it does from the root but an unlisted folder is not
#          found. include/ (the public headers) and the bounds-checked functions are seen by all.
#   LIBS   targets whose usage requirements the family takes privately (e.g. headers outside the tree)
function(gns_add_family name)
  cmake_parse_arguments(ARG "" "" "SOURCES;ROOMS;LIBS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${GNS_WARNINGS})
  target_compile_definitions(${name} PRIVATE GNSENSORS_BUILDING)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

  gns_include_view(${name} ROOMS ${ARG_ROOMS})
  target_link_libraries(${name} PRIVATE gns_build_flags gns_boundscheck_headers ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY GNS_FAMILIES ${name})
endfunction()

# gns_include_view(TARGET [ROOMS folder...])
#   Compiles TARGET, a target of the current folder, against an include view of that folder and ROOMS (as
#   gns_add_family describes) and include/. The tools, which are no part of the library, use it directly, so
#   that their #include edges obey the same rooms as the library's. Every folder compiled through a view is
#   one the include-edge test reads (global property GNS_VIEW_FOLDERS).
function(gns_include_view name)
  cmake_parse_arguments(ARG "" "" "ROOMS" ${ARGN})
  file(RELATIVE_PATH own ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(view ${PROJECT_BINARY_DIR}/include-views/${name})
  file(REMOVE_RECURSE ${view})
  foreach(room IN ITEMS ${own} ${ARG_ROOMS})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${room})
      message(FATAL_ERROR "${name}: room ${room} is not a folder of the source tree")
    endif()
    get_filename_component(parent ${view}/${room} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${room} ${view}/${room} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PRIVATE ${view} ${PROJECT_SOURCE_DIR}/include)
  get_property(folders GLOBAL PROPERTY GNS_VIEW_FOLDERS)
  if(NOT CMAKE_CURRENT_SOURCE_DIR IN_LIST folders)
    set_property(GLOBAL APPEND PROPERTY GNS_VIEW_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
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

  # Internal static target: all library code, internals reachable from the root. Tests link this.
  add_library(gnsensors_internal STATIC ${objects})
  target_include_directories(gnsensors_internal PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${GNS_GENERATED_INCLUDE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(gnsensors_internal PUBLIC gns_build_flags gns_boundscheck_headers gns_boundscheck_link
                                                  Threads::Threads m ${CMAKE_DL_LIBS} ${GNSENSORS_OHOS_LIBRARIES})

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
