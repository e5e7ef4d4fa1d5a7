# The barcode and PDF417 symbols of the preview renderer, a static library that the renderer and
# its tests link, on zint (velnor::zint).
add_library(velnor_preview_symbols STATIC ${CMAKE_CURRENT_LIST_DIR}/symbols.cpp)
target_include_directories(velnor_preview_symbols PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(velnor_preview_symbols PRIVATE velnor::zint)
velnor_warnings(velnor_preview_symbols)
