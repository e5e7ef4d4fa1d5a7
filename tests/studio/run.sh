#!/usr/bin/env bash
# The studio's browser test: playwright-core from npm's registry (the version the lock file
# names) installed into WORK in the build tree, driving Debian's Chromium.
#   tests/studio/run.sh WORK
set -euo pipefail
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$1
mkdir -p "$work"
# ES modules find their packages beside the script: the test runs from WORK.
cp "$source_dir/studio_test.mjs" "$work/"
if ! cmp -s "$source_dir/package-lock.json" "$work/package-lock.json" ||
   [[ ! -d $work/node_modules/playwright-core ]]; then
  cp "$source_dir/package.json" "$source_dir/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
cd "$work"
exec node studio_test.mjs
