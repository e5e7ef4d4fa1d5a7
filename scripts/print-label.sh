#!/usr/bin/env bash
# The main job: builds the library and prints the sample label.
#   scripts/print-label.sh [PRINTER]     PRINTER defaults to file:label.prn
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build/plain" >/dev/null
"$root/build/plain/examples/print_label" "$@"
