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
