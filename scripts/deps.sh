#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
#   scripts/deps.sh            the Linux build, its tests and benchmarks
#   scripts/deps.sh windows    also the cross compilers and wine for the Windows DLL
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core
  libcups2-dev cups cups-client
  netpbm libzxing-dev
  # the preview renderer, the virtual printer and its browser test, the fuzz targets
  libzint-dev libpng-dev libcpp-httplib-dev libcli11-dev nlohmann-json3-dev
  chromium clang libclang-rt-14-dev
  # the printer application on PAPPL and its tests (IPP clients, CUPS driverless, valgrind)
  libpappl-dev cups-ipp-utils cups-filters ghostscript poppler-utils valgrind zint python3-zxing-cpp
  # the bindings' tests
  python3 python3-pytest python3-pil python3-setuptools python3-wheel python3-venv mono-mcs mono-runtime
)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
refresh=0
if [[ "${1:-}" == "windows" ]]; then
  packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-x86-64-dev
             mingw-w64-i686-dev googletest wine wine64 python3)
  # 32-bit wine, and the 32-bit libcups through which it lists the CUPS queues as printers.
  packages+=(wine32:i386 libcups2:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    refresh=1
  fi
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  refresh=1
fi
if ((refresh)); then
  $sudo apt-get update -qq
fi
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
