#!/usr/bin/env bash
# The main job in a directory where earlier runs left a job of two labels and its pictures:
# each run leaves exactly label.prn and label.png, this run's sample label and its picture.
#   main_job_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source=$(realpath "$1")
build=$(realpath "$2")
golden=$source/tests/data/preview
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# Under the leak checker, fontconfig's blocks kept until FcFini are fontconfig's, as in the test
# programs.
echo "leak:libfontconfig.so" >"$work/fontconfig.supp"
export LSAN_OPTIONS=suppressions=$work/fontconfig.supp
mkdir "$work/run"
cd "$work/run"
cat "$golden/sample_label.prn" "$golden/sample_label.prn" >label.prn
touch label.png label-1.png label-2.png
for run in 1 2; do
  VELNOR_BUILD_DIR=$build bash "$source/scripts/print-label.sh" >out.log 2>&1 ||
    { cat out.log; fail "run $run"; }
  rm out.log
  [[ $(ls -A | tr '\n' ' ') == "label.png label.prn " ]] || fail "run $run left: $(ls -A)"
  cmp -s label.prn "$golden/sample_label.prn" || fail "run $run: label.prn is not the sample label"
  cmp -s <(pngtopnm label.png) <(pngtopnm "$golden/sample_label.png") ||
    fail "run $run: label.png is not the sample label's picture"
done
echo "the main job leaves this run's label.prn and label.png alone"
