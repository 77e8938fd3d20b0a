# The package other projects find with find_package(tarnwell): the libraries
# that tw_install put into the export set, as tw::<name>, with a version file.
include(CMakePackageConfigHelpers)
set(TW_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tarnwell)
install(EXPORT tarnwellTargets
  NAMESPACE tw::
  DESTINATION ${TW_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tarnwellConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarnwellConfig.cmake
  INSTALL_DESTINATION ${TW_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarnwellConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarnwellConfig.cmake
              ${PROJECT_BINARY_DIR}/tarnwellConfigVersion.cmake
  DESTINATION ${TW_PACKAGE_DIR})
