# Prints the project's version as CMakeLists.txt's project() gives it:
#   cmake -P packaging/project-version.cmake
file(READ "${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt" top)
if(NOT top MATCHES "project\\(velnor[ \t\r\n]+VERSION[ \t\r\n]+([0-9.]+)")
  message(FATAL_ERROR "no project(velnor VERSION ...) in CMakeLists.txt")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_MATCH_1}")
