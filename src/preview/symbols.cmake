# The barcode and PDF417 symbols of the preview renderer, a static library that the renderer and
# its tests link. zint is Debian's libzint-dev, which ships neither a pkg-config file nor a CMake
# package.
if(NOT TARGET velnor::zint)
  find_path(VELNOR_ZINT_INCLUDE_DIR zint.h REQUIRED)
  find_library(VELNOR_ZINT_LIBRARY zint REQUIRED)
  add_library(velnor::zint UNKNOWN IMPORTED)
  set_target_properties(velnor::zint PROPERTIES IMPORTED_LOCATION ${VELNOR_ZINT_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${VELNOR_ZINT_INCLUDE_DIR})
endif()
add_library(velnor_preview_symbols STATIC ${CMAKE_CURRENT_LIST_DIR}/symbols.cpp)
target_include_directories(velnor_preview_symbols PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(velnor_preview_symbols PRIVATE velnor::zint)
velnor_warnings(velnor_preview_symbols)
