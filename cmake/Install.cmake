# SPDX-License-Identifier: Apache-2.0
include(CMakePackageConfigHelpers)

install(TARGETS gnsensors EXPORT gnsensorsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/gnsensors DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${GNS_GENERATED_INCLUDE_DIR}/gnsensors/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/gnsensors)
install(EXPORT gnsensorsTargets NAMESPACE gnsensors:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/gnsensors)
configure_package_config_file(cmake/gnsensorsConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/gnsensorsConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/gnsensors)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/gnsensorsConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/gnsensorsConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/gnsensorsConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/gnsensors)

# pkg-config file. Its paths are relative to the file's own location, so the tree stays correct when
# `cmake --install --prefix` puts it somewhere other than the configured prefix.
file(RELATIVE_PATH GNS_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" GNS_PC_TO_PREFIX "${GNS_PC_TO_PREFIX}")
set(GNS_PC_PREFIX "\${pcfiledir}/${GNS_PC_TO_PREFIX}")
configure_file(cmake/gnsensors.pc.in ${CMAKE_CURRENT_BINARY_DIR}/gnsensors.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/gnsensors.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The license, the change log, the docs pages (with their examples and pictures) and the API reference, in
# share/doc/gnsensors/.
install(FILES LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB GNS_DOCS_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${GNS_DOCS_PAGES} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/examples docs/images DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The HTML API reference of the public headers (docs/Doxyfile.in), built with the library when Doxygen is
# there (target api-reference; any Doxygen warning fails it) and installed as share/doc/gnsensors/api-reference/.
find_package(Doxygen QUIET)
option(GNSENSORS_API_REFERENCE "Build and install the HTML API reference of the public headers (Doxygen)"
       ${DOXYGEN_FOUND})
if(GNSENSORS_API_REFERENCE)
  if(NOT DOXYGEN_FOUND)
    message(FATAL_ERROR "GNSENSORS_API_REFERENCE needs Doxygen (Debian's doxygen)")
  endif()
  file(GLOB GNS_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/gnsensors/*.h)
  set(GNS_API_REFERENCE_DIR ${PROJECT_BINARY_DIR}/api-reference)
  set(GNS_API_REFERENCE_HEADERS ${GNS_PUBLIC_HEADERS} ${GNS_GENERATED_INCLUDE_DIR}/gnsensors/version.h)
  list(JOIN GNS_API_REFERENCE_HEADERS " " GNS_API_REFERENCE_INPUT)
  # The README is the reference's main page, and the pages it links (docs/, the change log) come with it.
  set(GNS_API_REFERENCE_MAINPAGE ${PROJECT_SOURCE_DIR}/README.md)
  set(GNS_API_REFERENCE_PAGES ${GNS_DOCS_PAGES} ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
  list(JOIN GNS_API_REFERENCE_PAGES " " GNS_API_REFERENCE_PAGE_INPUT)
  configure_file(docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
  add_custom_command(OUTPUT ${GNS_API_REFERENCE_DIR}/html/index.html
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${GNS_API_REFERENCE_DIR}
    COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
    DEPENDS ${GNS_API_REFERENCE_HEADERS} ${GNS_API_REFERENCE_MAINPAGE} ${GNS_API_REFERENCE_PAGES}
            ${PROJECT_BINARY_DIR}/Doxyfile
    COMMENT "API reference (Doxygen)")
  add_custom_target(api-reference ALL DEPENDS ${GNS_API_REFERENCE_DIR}/html/index.html)
  install(DIRECTORY ${GNS_API_REFERENCE_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/api-reference)

  # The settings fail on a warning: the same Doxyfile over a header that documents a parameter it lacks.
  if(GNSENSORS_BUILD_TESTS)
    add_test(NAME api_reference_main_page
      COMMAND ${CMAKE_COMMAND} -DHTML=${GNS_API_REFERENCE_DIR}/html
              -P ${PROJECT_SOURCE_DIR}/tests/docs/check_api_reference.cmake)
    set(GNS_API_REFERENCE_DIR ${PROJECT_BINARY_DIR}/api-reference-checker)
    set(GNS_API_REFERENCE_INPUT ${PROJECT_SOURCE_DIR}/tests/docs/checker/undocumented_parameter.h)
    set(GNS_API_REFERENCE_MAINPAGE "")
    set(GNS_API_REFERENCE_PAGE_INPUT "")
    configure_file(docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile-checker @ONLY)
    # The path, not the imported target: a cross build would run a target under its emulator.
    add_test(NAME api_reference_fails_on_warning COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/Doxyfile-checker)
    # Doxygen calls a warning an error only when it is to fail the run.
    set_tests_properties(api_reference_fails_on_warning PROPERTIES
      PASS_REGULAR_EXPRESSION "error: argument 'y' of command @param is not found")
  endif()
endif()
