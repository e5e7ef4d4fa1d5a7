#!/usr/bin/env bash
# The main job: builds the library and prints the sample label; printed to a file (the
# default, file:label.prn), the label is also drawn beside it as label.png by velnor-preview.
#   scripts/print-label.sh [PRINTER]     PRINTER defaults to file:label.prn
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build/plain" >/dev/null
"$root/build/plain/examples/print_label" "$@"
printer=${1:-file:label.prn}
if [[ "$printer" == file:* ]]; then
  job=${printer#file:}
  picture="$(dirname "$job")/label.png"
  "$root/build/plain/tools/velnor-preview/velnor-preview" "$job" -o "$picture"
fi
