# Compares the dynamic symbols a shared library defines with the functions its header declares:
#   cmake -DLIBRARY=lib.so -DHEADER=include/x.h -DEXPORT_LIST=cmake/ExportList.cmake -P this
include(${EXPORT_LIST})
get_filename_component(header_name ${HEADER} NAME)
velnor_api_names(${HEADER} declared)
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE nm_output RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${nm_output}")
set(exported "")
foreach(line IN LISTS lines)
  # "address T name" for functions and data; version nodes show as "A VELNOR_2".
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) ([^ @]+)")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND exported "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT exported)
list(REMOVE_DUPLICATES exported)
if(NOT exported STREQUAL declared)
  set(missing ${declared})
  list(REMOVE_ITEM missing ${exported})
  set(extra ${exported})
  list(REMOVE_ITEM extra ${declared})
  message(FATAL_ERROR "exports differ from ${header_name}\n"
                      "  declared but not exported: ${missing}\n"
                      "  exported but not declared: ${extra}")
endif()
list(LENGTH declared count)
message(STATUS "${count} exported functions match ${header_name}")
