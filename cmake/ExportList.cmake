# The exported names are the functions a public header declares, as the generator's one reader
# of the headers lists them (scripts/generate-bindings.py --names), so the header stays the one
# list of the API.
function(velnor_api_names header out_var)
  find_program(VELNOR_PYTHON3 python3 REQUIRED)
  execute_process(
    COMMAND ${VELNOR_PYTHON3} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/generate-bindings.py
            --names ${header}
    OUTPUT_VARIABLE names RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "scripts/generate-bindings.py cannot read ${header}")
  endif()
  string(STRIP "${names}" names)
  string(REPLACE "\n" ";" names "${names}")
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()
