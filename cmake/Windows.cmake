# Windows builds (mingw-w64): the DLL and every test program carry the C and C++ runtimes and
# the threads library inside, so they need nothing but the system's own DLLs.
enable_language(RC)
if(MINGW)
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
# Programs beside the DLL, where LoadLibraryA and the loader find it.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
