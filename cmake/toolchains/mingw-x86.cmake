# Cross-build for 32-bit Windows with Debian's mingw-w64 (posix threads) compilers.
#   cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-x86.cmake
set(VELNOR_MINGW_TRIPLET i686-w64-mingw32)
set(VELNOR_WINE_LOADER /usr/lib/wine/wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
