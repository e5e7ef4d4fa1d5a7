# Libraries the platform backend of this build links.
if(NOT WIN32)
  find_package(Threads REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  find_package(Cups REQUIRED)
  target_link_libraries(velnor_objects PUBLIC Threads::Threads PkgConfig::FREETYPE
                        PkgConfig::FONTCONFIG Cups::Cups)
else()
  target_link_libraries(velnor_objects PUBLIC winspool gdi32 user32 kernel32)
endif()
