# The virtual printer behind velnor-preview --listen: raw TCP in, a page and a JSON API out.
# A static library, so the tests and the benchmark drive the same code as the program.

set(velnor_web_dir ${CMAKE_CURRENT_LIST_DIR}/web)
set(velnor_web_assets ${velnor_web_dir}/index.html ${velnor_web_dir}/app.js
                      ${velnor_web_dir}/style.css)
set(velnor_web_source ${CMAKE_CURRENT_BINARY_DIR}/web_assets.cpp)
add_custom_command(OUTPUT ${velnor_web_source}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${velnor_web_source} "-DASSETS=${velnor_web_assets}"
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake
  DEPENDS ${velnor_web_assets} ${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake
  COMMENT "Compiling the virtual printer's page into the program"
  VERBATIM)

add_library(velnor_virtual_printer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/listen_address.cpp
  ${CMAKE_CURRENT_LIST_DIR}/job_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tcp_listener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/label_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/virtual_printer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printer_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/http_server.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serve_mode.cpp
  ${velnor_web_source})
target_include_directories(velnor_virtual_printer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(velnor_virtual_printer
  PUBLIC velnor_preview_static nlohmann_json::nlohmann_json CLI11::CLI11 Threads::Threads
  PRIVATE velnor::httplib)
velnor_warnings(velnor_virtual_printer)
