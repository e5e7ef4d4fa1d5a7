# Installs the library, its header, a pkg-config file and a CMake package config.
include(CMakePackageConfigHelpers)

install(TARGETS velnor EXPORT velnorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT velnorTargets NAMESPACE velnor::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/velnor)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/velnorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velnorConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/velnor)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velnorConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velnorConfig.cmake
              ${PROJECT_BINARY_DIR}/velnorConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/velnor)

# The pkg-config file finds the prefix relative to itself, so it stays true under any --prefix.
file(RELATIVE_PATH velnor_pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(${PROJECT_SOURCE_DIR}/cmake/velnor.pc.in ${PROJECT_BINARY_DIR}/velnor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velnor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(WIN32)
  # Beside the DLL for other toolchains: the .def file (with the x86 decoration where it applies)
  # and velnor.lib, the import library Visual Studio links.
  install(FILES ${export_def} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME velnor.def)
  install(FILES ${velnor_msvc_import_library} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
