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
