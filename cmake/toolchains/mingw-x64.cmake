# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix threads) compilers.
#   cmake -S . -B build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x64.cmake
set(VELNOR_MINGW_TRIPLET x86_64-w64-mingw32)
set(VELNOR_WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
