include(CMakePackageConfigHelpers)

install(TARGETS gnsensors EXPORT gnsensorsTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/gnsensors DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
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
