#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds two hosts against the installed files
# alone: one found through pkg-config, one through the CMake package. Both print the sample
# label to a file printer.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name 'libvelnor.so' | head -n 1)")

# pkg-config
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -Wall -Wextra -o "$work/pc_host" "$source/examples/print_label.c" \
  $(pkg-config --cflags --libs velnor)
(cd "$work" && LD_LIBRARY_PATH=$libdir ./pc_host "file:$work/pc.prn" >/dev/null)
[[ $(head -c 3 "$work/pc.prn" | od -An -c | tr -d ' ') == 'N\r\n' ]] ||
  { echo "pkg-config host: the label does not start with N"; exit 1; }

# CMake package
mkdir -p "$work/consumer"
cat >"$work/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(velnor 2 REQUIRED)
add_executable(cmake_host host.c)
target_link_libraries(cmake_host PRIVATE velnor::velnor)
CMAKE
cp "$source/examples/print_label.c" "$work/consumer/host.c"
cmake -S "$work/consumer" -B "$work/consumer/build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/consumer/build" >/dev/null
(cd "$work" && ./consumer/build/cmake_host "file:$work/cmake.prn" >/dev/null)
cmp -s "$work/pc.prn" "$work/cmake.prn" ||
  { echo "the two hosts sent different labels"; exit 1; }
echo "installed library, header, pkg-config file and CMake package work"
