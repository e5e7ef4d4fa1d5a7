# Every third-party library of the build, found once, here, as an imported target of an agreed
# name. Windows builds get the same names from the cross-built cache (cmake/Windows.cmake), so
# the Linux lookups stand inside if(NOT WIN32).
#   Threads::Threads                             the threads library
#   Freetype::Freetype, Fontconfig::Fontconfig   text: the Linux backend and the preview
#   velnor::cups                                 libcups: the Linux spooler
#   PNG::PNG, ZLIB::ZLIB                         the preview's PNG files, the printer app's
#   velnor::pappl                                PAPPL, patched: the printer application
#                                                (Linux; cmake/Pappl.cmake)
#   velnor::zint                                 the preview's barcodes and PDF417 symbols
#   velnor::httplib, nlohmann_json::nlohmann_json, CLI11::CLI11   velnor-preview
#   GTest::gtest, GTest::gmock, velnor::zxing    the tests
#   benchmark::benchmark                         the benchmarks
find_package(Threads REQUIRED)

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  find_package(Freetype REQUIRED)
  find_package(Fontconfig REQUIRED)
  find_package(Cups REQUIRED)
  add_library(velnor::cups ALIAS Cups::Cups)

  if(VELNOR_BUILD_PREVIEW)
    find_package(PNG REQUIRED)
    # Debian's libzint-dev ships neither a pkg-config file nor a CMake package.
    find_path(VELNOR_ZINT_INCLUDE_DIR zint.h REQUIRED)
    find_library(VELNOR_ZINT_LIBRARY zint REQUIRED)
    add_library(velnor::zint UNKNOWN IMPORTED)
    set_target_properties(velnor::zint PROPERTIES IMPORTED_LOCATION ${VELNOR_ZINT_LIBRARY}
                          INTERFACE_INCLUDE_DIRECTORIES ${VELNOR_ZINT_INCLUDE_DIR})
    pkg_check_modules(velnor_httplib REQUIRED IMPORTED_TARGET cpp-httplib)
    add_library(velnor::httplib ALIAS PkgConfig::velnor_httplib)
    find_package(nlohmann_json 3 REQUIRED)
    find_package(CLI11 REQUIRED)
  endif()

  if(VELNOR_BUILD_PRINTER_APP)
    find_package(PNG REQUIRED)
    include(cmake/Pappl.cmake)
    # Passwords over TCP are checked by a PAM service.
    pkg_check_modules(velnor_pam REQUIRED IMPORTED_TARGET pam)
    add_library(velnor::pam ALIAS PkgConfig::velnor_pam)
  endif()

  if(VELNOR_BUILD_TESTS)
    find_package(GTest REQUIRED)
    if(VELNOR_BUILD_PREVIEW)
      pkg_check_modules(velnor_zxing REQUIRED IMPORTED_TARGET zxing)
      add_library(velnor::zxing ALIAS PkgConfig::velnor_zxing)
    endif()
  endif()

  if(VELNOR_BUILD_BENCH)
    find_package(benchmark REQUIRED)
  endif()
elseif(VELNOR_BUILD_TESTS AND CMAKE_CROSSCOMPILING)
  # No GoogleTest is packaged for the cross compilers: built from Debian's source package.
  set(VELNOR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VELNOR_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
