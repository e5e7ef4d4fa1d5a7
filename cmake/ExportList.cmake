# The exported names are read from the public header, so the header stays the one list of the
# API: every "VLN_API <type> VLN_CALL <name>(" declaration is exported, nothing else.
function(velnor_api_names header out_var)
  file(READ "${header}" text)
  string(REGEX MATCHALL "VLN_API[^;(]*VLN_CALL[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*[ \t\r\n]*\\("
         declarations "${text}")
  set(names "")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE ".*VLN_CALL[ \t\r\n]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" name
           "${declaration}")
    list(APPEND names "${name}")
  endforeach()
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# The byte count of a declaration's arguments on the x86 stack (the N of a __stdcall name@N):
# every argument kind of the API (int, unsigned, char, pointers) takes 4 bytes there.
function(velnor_stdcall_argument_bytes header name out_var)
  file(READ "${header}" text)
  if(NOT text MATCHES "VLN_CALL[ \t\r\n]+${name}[ \t\r\n]*\\(([^)]*)\\)")
    message(FATAL_ERROR "no declaration of ${name} in ${header}")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" arguments)
  if(arguments MATCHES "double|float|long long|int64|\\(")
    message(FATAL_ERROR "${name}: an argument wider than 4 bytes on x86 needs a rule here")
  endif()
  if(arguments STREQUAL "void" OR arguments STREQUAL "")
    set(${out_var} 0 PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCHALL "," commas "${arguments}")
  list(LENGTH commas count)
  math(EXPR bytes "(${count} + 1) * 4")
  set(${out_var} ${bytes} PARENT_SCOPE)
endfunction()

# Writes the Linux version script (and the Windows .def file) for the names in header. With
# STDCALL (32-bit Windows) the .def names carry their @N decoration: the linker's --kill-at
# exports them undecorated, and the import library maps the decorated names to them.
function(velnor_write_export_files header map_file def_file)
  cmake_parse_arguments(PARSE_ARGV 3 arg "STDCALL" "" "")
  velnor_api_names("${header}" names)
  set(map "VELNOR_2 {\n  global:\n")
  set(def "LIBRARY velnor\nEXPORTS\n")
  foreach(name IN LISTS names)
    string(APPEND map "    ${name};\n")
    if(arg_STDCALL)
      velnor_stdcall_argument_bytes("${header}" ${name} bytes)
      string(APPEND def "  ${name}@${bytes}\n")
    else()
      string(APPEND def "  ${name}\n")
    endif()
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT "${map_file}" CONTENT "${map}" @ONLY)
  file(CONFIGURE OUTPUT "${def_file}" CONTENT "${def}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
endfunction()
