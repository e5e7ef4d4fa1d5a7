#!/usr/bin/env bash
# Cross-builds velnor.dll, the preview (velnor-preview.dll, velnor-preview.exe) and their tests
# for 64-bit and 32-bit Windows and runs them under wine, each architecture in a fresh wine
# prefix of its own. The preview's libraries come from scripts/windows-deps.sh's cache.
#   tests/windows/run-wine-suite.sh [x64|x86]...    (default: both)
set -euo pipefail
cd "$(dirname "$0")/../.."
arches=("$@")
((${#arches[@]})) || arches=(x64 x86)
jobs=$(nproc)
# Without a display MessageBoxA returns at once; with one, a box would wait for a click.
unset DISPLAY WAYLAND_DISPLAY
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

scripts/windows-deps.sh "${arches[@]}"
# The Linux build's sample-label program (scripts/test.sh builds it first) prints to the virtual
# printer under wine beside the Windows one.
linux_print_label=$PWD/build/plain/examples/print_label
[[ -x $linux_print_label ]] || linux_print_label=""
for arch in "${arches[@]}"; do
  echo "== Windows $arch"
  build=build/windows-$arch
  scripts/build.sh "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-$arch.cmake \
    -DVELNOR_BUILD_BENCH=OFF -DVELNOR_BUILD_PREVIEW=ON "-DVELNOR_LINUX_PRINT_LABEL=$linux_print_label"
  prefix_root=$(mktemp -d /tmp/velnor-wine-$arch.XXXXXX)
  (
    export WINEPREFIX=$prefix_root/prefix WINEDEBUG=-all
    loader=/usr/lib/wine/wine64
    if [[ $arch == x86 ]]; then
      export WINEARCH=win32
      loader=/usr/lib/wine/wine
    fi
    trap '"$wineserver" -k 2>/dev/null || true; rm -rf "$prefix_root"' EXIT
    # Start the prefix once, so that the tests that run side by side do not all create it.
    "$loader" wineboot.exe --init >/dev/null 2>&1
    "$wineserver" -w
    cd "$build"
    ctest --output-on-failure --parallel "$jobs"
  )
done
