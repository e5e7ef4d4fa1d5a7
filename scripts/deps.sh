#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
#   scripts/deps.sh            what printing and previewing need: the library, the sample
#                              program and velnor-preview (the main job)
#   scripts/deps.sh package    also the packaging tools (scripts/package.sh)
#   scripts/deps.sh test       also the test suites, benchmarks, fuzz targets and bindings'
#                              tests, and the packaging tools (the test command)
#   scripts/deps.sh windows    also the cross compilers and wine for the Windows DLL
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core libcups2-dev
  # the preview renderer and the virtual printer
  libzint-dev libpng-dev libcpp-httplib-dev libcli11-dev nlohmann-json3-dev
  # the studio's editor, compiled into the page
  libjs-codemirror
  # the printer application (velnor-printer-app): what the patched PAPPL that
  # scripts/pappl.sh builds from Debian's source needs (PAM also checks its passwords)
  libavahi-client-dev libgnutls28-dev libjpeg-dev libpam0g-dev libusb-1.0-0-dev zlib1g-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # a face with no bold or italic file, for the text device's synthetic bold and slant
  fonts-noto-mono
  cups cups-client netpbm libzxing-dev
  # the virtual printer's browser test, the fuzz targets (the studio's browser test takes
  # playwright-core from npm's registry: Node.js and npm come below)
  chromium clang libclang-rt-14-dev
  # the printer application's tests (IPP clients, CUPS driverless, valgrind, PNG labels)
  cups-ipp-utils cups-filters ghostscript poppler-utils valgrind zint python3-zxing-cpp
  # the bindings' tests
  python3 python3-pytest python3-pil python3-venv flit mono-mcs mono-runtime
  fp-compiler fp-units-rtl
)
# the Debian packages and Windows archives, and their checks
package_packages=(debhelper dpkg-dev fakeroot lintian file zip unzip
  # the Java binding's jar (libvelnor-java)
  default-jdk-headless libjna-java)
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
refresh=0
case "${1:-}" in
  "") ;;
  package) packages+=("${package_packages[@]}") ;;
  test) packages+=("${test_packages[@]}" "${package_packages[@]}") ;;
  windows)
    packages+=("${test_packages[@]}" "${package_packages[@]}")
    packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-x86-64-dev
               mingw-w64-i686-dev googletest wine wine64 python3
               # the virtual printer's test under wine reads its JSON API
               curl
               # Free Pascal's Windows units, built from its source (scripts/fpc-windows.sh)
               fp-compiler fpc-source)
    # 32-bit wine, and the 32-bit libcups through which it lists the CUPS queues as printers.
    packages+=(wine32:i386 libcups2:i386)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      $sudo dpkg --add-architecture i386
      refresh=1
    fi
    ;;
  *) echo "usage: $0 [package|test|windows]" >&2; exit 2 ;;
esac

# npm packs the Node.js package and fetches the studio's browser driver. A Node.js of another
# source (with its own npm) does as well as Debian's, which it would conflict with.
if [[ ${1:-} =~ ^(package|test|windows)$ ]] && ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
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
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi
