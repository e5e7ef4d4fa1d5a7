#!/usr/bin/env bash
# Regenerates the golden images of rendered TrueType text in tests/data/truetype/ and shows what
# changed. Run only on purpose (a new renderer behaviour, a new font version), then review the
# diff as you would review code before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build/plain
VELNOR_UPDATE_GOLDEN=1 VELNOR_TEST_DATA="$PWD/tests/data" \
  build/plain/tests/velnor_integration_tests --gtest_filter='RenderedTextTest.GoldenImages'
git status --short -- tests/data/truetype
git diff --stat -- tests/data/truetype
