# SPDX-License-Identifier: Apache-2.0
# libboundscheck: use the system's when its header is found, else build our own into the library with
# hidden symbols so that it never clashes with a real one loaded into the same process.
find_path(GNS_SECUREC_INCLUDE_DIR securec.h)
find_library(GNS_SECUREC_LIBRARY NAMES boundscheck securec)

add_library(gns_boundscheck_headers INTERFACE)
add_library(gns_boundscheck_link INTERFACE)
if(GNS_SECUREC_INCLUDE_DIR AND GNS_SECUREC_LIBRARY)
  message(STATUS "Using the system's libboundscheck: ${GNS_SECUREC_LIBRARY}")
  target_include_directories(gns_boundscheck_headers INTERFACE ${GNS_SECUREC_INCLUDE_DIR})
  target_link_libraries(gns_boundscheck_link INTERFACE ${GNS_SECUREC_LIBRARY})
  set(GNS_OWN_BOUNDSCHECK OFF)
else()
  message(STATUS "No system libboundscheck: building compat/boundscheck")
  target_include_directories(gns_boundscheck_headers INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/compat/boundscheck/include>)
  set(GNS_OWN_BOUNDSCHECK ON)
endif()
