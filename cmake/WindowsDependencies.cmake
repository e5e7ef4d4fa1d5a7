# The preview's third-party libraries on Windows, under the names the Linux lookups give them:
# static libraries and headers cross-built from Debian's source packages by
# scripts/windows-deps.sh into build/windows-deps/ARCH/prefix, linked into the DLL and the
# programs so that they import Windows system DLLs only.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(velnor_windows_arch x86)
else()
  set(velnor_windows_arch x64)
endif()
set(VELNOR_WINDOWS_DEPS ${PROJECT_SOURCE_DIR}/build/windows-deps/${velnor_windows_arch}/prefix
    CACHE PATH "The libraries cross-built by scripts/windows-deps.sh for this architecture")

if(NOT EXISTS ${VELNOR_WINDOWS_DEPS}/.complete)
  if(VELNOR_BUILD_PREVIEW)
    message(FATAL_ERROR "The preview needs the libraries of scripts/windows-deps.sh "
            "${velnor_windows_arch} in ${VELNOR_WINDOWS_DEPS}")
  endif()
  return()
endif()

set(velnor_deps_include ${VELNOR_WINDOWS_DEPS}/include)
function(velnor_windows_library name file)
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${VELNOR_WINDOWS_DEPS}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES "${ARGN}")
endfunction()

velnor_windows_library(ZLIB::ZLIB libz.a ${velnor_deps_include})
velnor_windows_library(PNG::PNG libpng16.a ${velnor_deps_include})
velnor_windows_library(Freetype::Freetype libfreetype.a ${velnor_deps_include}/freetype2)
velnor_windows_library(velnor::zint libzint.a ${velnor_deps_include})
set_target_properties(PNG::PNG Freetype::Freetype PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

# Header-only. cpp-httplib's full header is the one of its source package.
foreach(name velnor::httplib CLI11::CLI11 nlohmann_json::nlohmann_json)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${velnor_deps_include})
endforeach()
set_target_properties(velnor::httplib PROPERTIES INTERFACE_LINK_LIBRARIES ws2_32)

# Their licence texts, and the embedded font's, go with the files that carry them.
if(VELNOR_BUILD_PREVIEW)
  install(DIRECTORY ${VELNOR_WINDOWS_DEPS}/share/licenses/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses)
endif()
