#!/usr/bin/env bash
# Regenerates the golden images and shows what changed: the rendered TrueType text in
# tests/data/truetype/, and the preview renderer's labels in tests/data/preview/ (with the
# sample label's job, printed again by the sample program). Run only on purpose (a new renderer
# behaviour, a new font version), then look at the pictures and review the diff as you would
# review code before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build/plain
VELNOR_UPDATE_GOLDEN=1 VELNOR_TEST_DATA="$PWD/tests/data" \
  build/plain/tests/velnor_integration_tests --gtest_filter='RenderedTextTest.GoldenImages'

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && "$OLDPWD/build/plain/examples/print_label" "file:$scratch/label.prn" >/dev/null)
cp "$scratch/label.prn" tests/data/preview/sample_label.prn
VELNOR_UPDATE_GOLDEN=1 build/plain/tests/preview/velnor_preview_tests \
  --gtest_filter='PreviewGoldenTest.EveryJobMatchesItsGoldens'

git status --short -- tests/data/truetype tests/data/preview
git diff --stat -- tests/data/truetype tests/data/preview
