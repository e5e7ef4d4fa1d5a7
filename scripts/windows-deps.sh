#!/usr/bin/env bash
# Cross-builds the preview's third-party libraries for Windows from Debian's source packages:
# zlib, libpng, FreeType and zint as static libraries, cpp-httplib's single header, and the
# header-only CLI11 and nlohmann-json of the installed Debian packages, for x86_64- and
# i686-w64-mingw32 with the project's toolchain files.
#   scripts/windows-deps.sh [x64|x86]...    (default: both)
# Each architecture's libraries go to build/windows-deps/ARCH/KEY, KEY made from the source
# versions and this script; build/windows-deps/ARCH/prefix points at the current one. A build
# whose key is there already is reused, so a second run rebuilds nothing. The licence texts go
# to PREFIX/share/licenses/.
# The sources come through an apt configuration of this script's own
# (scripts/lib/debian-source.sh); the machine's own sources stay untouched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
arches=("$@")
((${#arches[@]})) || arches=(x64 x86)
jobs=$(nproc)
((jobs <= 6)) || jobs=6
cache=$root/build/windows-deps
packages=(zlib libpng1.6 freetype zint cpp-httplib)

mkdir -p "$cache/sources"
# shellcheck source=scripts/lib/debian-source.sh
source "$root/scripts/lib/debian-source.sh"
debian_source_init windows-deps "$cache"
declare -A versions
for package in "${packages[@]}"; do
  versions[$package]=$(debian_source_version "$package")
done
key_text=$(for p in "${packages[@]}"; do echo "$p ${versions[$p]}"; done
           dpkg-query -W -f='${Package} ${Version}\n' libcli11-dev nlohmann-json3-dev
           sha256sum "$0" scripts/lib/debian-source.sh cmake/toolchains/mingw-common.cmake |
             cut -d" " -f1)
key=$(sha256sum <<<"$key_text" | cut -c1-16)

# Source trees, unpacked with Debian's patches applied, one per version.
source_dir() {
  debian_source_dir "$1" "${versions[$1]}" "$cache/sources/$1-${versions[$1]}"
}

build_arch() {
  local arch=$1
  local out=$cache/$arch/$key
  if [[ -f $out/.complete ]]; then
    ln -sfn "$key" "$cache/$arch/prefix"
    echo "windows-deps: $arch reused ($out)"
    return
  fi
  echo "windows-deps: building for $arch"
  rm -rf "$out"
  local prefix=$out work=$out.work
  rm -rf "$work"
  mkdir -p "$prefix/include" "$prefix/lib" "$prefix/share/licenses" "$work"
  local cmake_common=(-G Ninja -DCMAKE_BUILD_TYPE=Release
                      "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/toolchains/mingw-$arch.cmake"
                      -DCMAKE_POSITION_INDEPENDENT_CODE=ON -Wno-dev)

  # zlib: the static target only (the tarball lacks win32/zlib1.rc that the DLL needs). Its
  # configure renames zconf.h in the source tree, so it builds from a copy.
  local zlib=$work/zlib-src
  cp -a "$(source_dir zlib)" "$zlib"
  cmake -S "$zlib" -B "$work/zlib" "${cmake_common[@]}" -DSKIP_INSTALL_LIBRARIES=ON >/dev/null
  cmake --build "$work/zlib" --parallel "$jobs" --target zlibstatic >/dev/null
  cp "$work/zlib/libzlibstatic.a" "$prefix/lib/libz.a"
  cp "$zlib/zlib.h" "$work/zlib/zconf.h" "$prefix/include/"
  local zlib_args=("-DZLIB_LIBRARY=$prefix/lib/libz.a" "-DZLIB_INCLUDE_DIR=$prefix/include")

  # libpng against that zlib.
  cmake -S "$(source_dir libpng1.6)" -B "$work/png" "${cmake_common[@]}" "${zlib_args[@]}" \
    "-DCMAKE_INSTALL_PREFIX=$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_EXECUTABLES=ON -DSKIP_INSTALL_PROGRAMS=ON \
    -DSKIP_INSTALL_FILES=ON >/dev/null
  cmake --build "$work/png" --parallel "$jobs" --target install >/dev/null

  # FreeType against the same zlib: its own copy would clash with it, as PE ignores hidden
  # visibility.
  cmake -S "$(source_dir freetype)" -B "$work/freetype" "${cmake_common[@]}" "${zlib_args[@]}" \
    "-DCMAKE_INSTALL_PREFIX=$prefix" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON >/dev/null
  cmake --build "$work/freetype" --parallel "$jobs" --target install >/dev/null

  # zint, the static library alone (no PNG output, no Qt).
  local zint_src
  zint_src=$(source_dir zint)
  cmake -S "$zint_src" -B "$work/zint" "${cmake_common[@]}" -DZINT_STATIC=ON -DZINT_USE_QT=OFF \
    -DZINT_USE_PNG=OFF >/dev/null
  cmake --build "$work/zint" --parallel "$jobs" --target zint-static >/dev/null
  cp "$work/zint/backend/libzint-static.a" "$prefix/lib/libzint.a"
  cp "$zint_src/backend/zint.h" "$prefix/include/"

  # Header-only: cpp-httplib's full header (Debian's installed one declares only, its code
  # being in the Linux library), CLI11 and nlohmann-json as Debian installs them.
  local httplib_src
  httplib_src=$(source_dir cpp-httplib)
  cp "$httplib_src/httplib.h" "$prefix/include/"
  cp -r /usr/include/CLI /usr/include/nlohmann "$prefix/include/"

  # Licences for distribution: Debian's copyright file of each source, and the upstream text.
  local package dir
  for package in "${packages[@]}"; do
    dir=$(source_dir "$package")
    mkdir -p "$prefix/share/licenses/$package"
    cp "$dir/debian/copyright" "$prefix/share/licenses/$package/copyright"
    for file in LICENSE LICENSE.TXT LICENSE.md; do
      [[ -f $dir/$file ]] && cp "$dir/$file" "$prefix/share/licenses/$package/"
    done
  done
  [[ -f $(source_dir zlib)/README ]] && cp "$(source_dir zlib)/README" \
    "$prefix/share/licenses/zlib/README"
  for package in libcli11-dev nlohmann-json3-dev fonts-dejavu-core; do
    mkdir -p "$prefix/share/licenses/$package"
    cp "/usr/share/doc/$package/copyright" "$prefix/share/licenses/$package/copyright"
  done

  {
    echo "$key_text" | head -n $((${#packages[@]} + 2))
    echo "arch $arch"
  } >"$prefix/versions.txt"
  rm -rf "$work"
  touch "$prefix/.complete"
  ln -sfn "$key" "$cache/$arch/prefix"
  # Earlier keys' builds are of no further use.
  find "$cache/$arch" -mindepth 1 -maxdepth 1 ! -name "$key" ! -name prefix -exec rm -rf {} +
  echo "windows-deps: $arch ready ($out)"
}

for arch in "${arches[@]}"; do
  case $arch in x64 | x86) ;; *) echo "windows-deps: unknown arch $arch" >&2; exit 2 ;; esac
  build_arch "$arch"
done
