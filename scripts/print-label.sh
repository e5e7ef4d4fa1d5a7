#!/usr/bin/env bash
# The main job: builds the library, velnor-preview and velnor-printer-app, and prints the
# sample label; printed to a file (the default, file:label.prn), the label is also drawn beside
# it as label.png by velnor-preview. Each run starts the file afresh, so it holds this run's
# label alone.
#   scripts/print-label.sh [PRINTER]     PRINTER defaults to file:label.prn
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# VELNOR_BUILD_DIR names a build tree that has the two programs already (the tests use one);
# then nothing is installed or built.
build=${VELNOR_BUILD_DIR:-}
if [[ -z "$build" ]]; then
  build=$root/build/plain
  "$root/scripts/deps.sh"
  # A first configure leaves the test suites out (their packages come with scripts/deps.sh
  # test); a build tree that scripts/test.sh configured keeps its settings.
  options=()
  [[ -f "$build/CMakeCache.txt" ]] || options=(-DVELNOR_BUILD_TESTS=OFF)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_WERROR=ON \
    "${options[@]}" >/dev/null
  cmake --build "$build" --target print_label velnor-preview velnor-printer-app >/dev/null
fi
printer=${1:-file:label.prn}
if [[ "$printer" == file:* ]]; then
  # A file printer appends every document: the previous run's label and pictures go first.
  job=${printer#file:}
  picture="$(dirname "$job")/label.png"
  rm -f -- "$job" "$picture" "$(dirname "$job")"/label-[0-9]*.png
fi
"$build/examples/print_label" "$@"
if [[ "$printer" == file:* ]]; then
  "$build/tools/velnor-preview/velnor-preview" "$job" -o "$picture"
fi
