#!/usr/bin/env bash
# Configures and builds one flavour: scripts/build.sh DIR [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_WERROR=ON "$@" >/dev/null
cmake --build "$dir" --parallel
