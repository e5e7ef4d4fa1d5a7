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

# Writes the Linux version script (and the Windows .def file) for the names in header.
function(velnor_write_export_files header map_file def_file)
  velnor_api_names("${header}" names)
  set(map "VELNOR_2 {\n  global:\n")
  set(def "LIBRARY velnor\nEXPORTS\n")
  foreach(name IN LISTS names)
    string(APPEND map "    ${name};\n")
    string(APPEND def "  ${name}\n")
  endforeach()
  string(APPEND map "  local:\n    *;\n};\n")
  file(CONFIGURE OUTPUT "${map_file}" CONTENT "${map}" @ONLY)
  file(CONFIGURE OUTPUT "${def_file}" CONTENT "${def}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
endfunction()
