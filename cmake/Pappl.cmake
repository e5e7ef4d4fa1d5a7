# velnor::pappl: PAPPL with the project's patches (third_party/pappl/), a static libpappl.a
# that scripts/pappl.sh builds from Debian's source package; PAPPL's own dependencies are
# Debian's shared libraries. The configure step runs the script (which reuses its last build
# when nothing changed) unless VELNOR_PAPPL_PREFIX names a prefix it built already.
set(VELNOR_PAPPL_PREFIX "" CACHE PATH
    "PAPPL built by scripts/pappl.sh (empty: the configure step builds it)")
if(VELNOR_PAPPL_PREFIX)
  set(velnor_pappl_prefix ${VELNOR_PAPPL_PREFIX})
else()
  # The sanitizer build's PAPPL runs under AddressSanitizer too.
  if(VELNOR_SANITIZE)
    set(velnor_pappl_flavour sanitize)
  else()
    set(velnor_pappl_flavour plain)
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/third_party/pappl/series velnor_pappl_series
       REGEX "^[^#].*\\.patch")
  list(TRANSFORM velnor_pappl_series PREPEND ${PROJECT_SOURCE_DIR}/third_party/pappl/)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/scripts/pappl.sh ${PROJECT_SOURCE_DIR}/scripts/lib/debian-source.sh
    ${PROJECT_SOURCE_DIR}/third_party/pappl/series ${velnor_pappl_series})
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/pappl.sh ${velnor_pappl_flavour}
                  OUTPUT_VARIABLE velnor_pappl_out ERROR_VARIABLE velnor_pappl_log
                  RESULT_VARIABLE velnor_pappl_result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT velnor_pappl_result EQUAL 0)
    message(FATAL_ERROR "scripts/pappl.sh ${velnor_pappl_flavour} failed:\n${velnor_pappl_log}")
  endif()
  string(REGEX REPLACE ".*\n" "" velnor_pappl_prefix "${velnor_pappl_out}")
  string(STRIP "${velnor_pappl_log}" velnor_pappl_log)
  message(STATUS "${velnor_pappl_log}")
endif()
if(NOT EXISTS ${velnor_pappl_prefix}/lib/libpappl.a)
  message(FATAL_ERROR "no libpappl.a under ${velnor_pappl_prefix}")
endif()

pkg_check_modules(velnor_pappl_deps REQUIRED IMPORTED_TARGET
                  avahi-client gnutls libjpeg libpng libusb-1.0 zlib)
find_library(VELNOR_PAM_LIBRARY pam REQUIRED)
add_library(velnor::pappl STATIC IMPORTED)
set_target_properties(velnor::pappl PROPERTIES
  IMPORTED_LOCATION ${velnor_pappl_prefix}/lib/libpappl.a
  INTERFACE_INCLUDE_DIRECTORIES ${velnor_pappl_prefix}/include
  INTERFACE_LINK_LIBRARIES
    "Cups::Cups;PkgConfig::velnor_pappl_deps;${VELNOR_PAM_LIBRARY};m;Threads::Threads")
