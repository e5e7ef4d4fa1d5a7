#!/usr/bin/env bash
# What users install, made by scripts/package.sh and tried as a user would: the Debian packages
# in a throwaway root, then the Windows archives under wine. scripts/test.sh runs this after
# every other suite. Needs build/plain (its velnor-preview draws the reference label).
set -euo pipefail
cd "$(dirname "$0")/../.."
run() {
  local status=0
  "$@" || status=$?
  ((status == 77)) && return 0
  return "$status"
}
start=$SECONDS
bash scripts/package.sh
echo "packages built in $((SECONDS - start)) s"
start=$SECONDS
run bash tests/install/debian_packages_test.sh build/packages . \
  build/plain/tools/velnor-preview/velnor-preview
echo "Debian packages tried in $((SECONDS - start)) s"
start=$SECONDS
run bash tests/install/windows_archives_test.sh build/packages .
echo "Windows archives tried in $((SECONDS - start)) s"
