#!/usr/bin/env bash
# velnor-preview on the command line: one PNG per label, the same picture as the library's
# golden, diagnostics on stderr with a zero status, a non-zero status only for an unreadable job.
#   cli_test.sh VELNOR_PREVIEW GOLDEN_DIR
set -euo pipefail
preview=$1
golden=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$preview" "$golden/sample_label.prn" -o "$work/label.png" 2>"$work/err" || fail "sample label"
[[ -s "$work/label.png" ]] || fail "no label.png"
cmp -s <(pngtopnm "$work/label.png") <(pngtopnm "$golden/sample_label.png") ||
  fail "label.png differs from the golden"
printf 'N\r\nT10,10,0,A,1,1,N,"x"\r\nW1,1\r\n' >"$work/soft.prn"
"$preview" "$work/soft.prn" -o "$work/soft.png" 2>"$work/err" || fail "soft font label"
grep -q "soft font A" "$work/err" || fail "no diagnostic on stderr: $(cat "$work/err")"

printf 'N\r\nq16\r\nQ8,0\r\nLO0,0,8,8\r\nW2,1\r\n' >"$work/two.prn"
"$preview" "$work/two.prn" -o "$work/out/../two.png" 2>/dev/null && fail "wrote into a missing directory"
"$preview" "$work/two.prn" -o "$work/two.png" 2>/dev/null || fail "two labels"
[[ -s "$work/two-1.png" && -s "$work/two-2.png" && ! -e "$work/two.png" ]] || fail "label-N names"

# A job's bounds: 10 MB of unknown lines stop at the diagnostics' bound with one more line that
# names it; a label bound from the command line keeps the labels before it.
yes x | head -c 10000000 >"$work/noise.prn" || true
"$preview" "$work/noise.prn" -o "$work/noise.png" 2>"$work/err" || fail "noise"
[[ $(grep -c "unknown command: x" "$work/err") -eq 10000 ]] || fail "noise diagnostics not bounded"
grep -q "line 10001 (byte 20000): the job stops here (more than 10000 diagnostics)" "$work/err" ||
  fail "no stop diagnostic: $(tail -3 "$work/err")"
"$preview" "$work/two.prn" -o "$work/one.png" --max-job-labels 1 2>"$work/err" || fail "one label"
[[ -s "$work/one.png" ]] || fail "the label before the bound is lost"
grep -q "the job stops here (more than 1 labels)" "$work/err" || fail "label bound: $(cat "$work/err")"

set +e
"$preview" "$work/missing.prn" -o "$work/x.png" 2>/dev/null
status=$?
set -e
[[ $status -ne 0 ]] || fail "an unreadable job exits 0"
"$preview" "$work/two.prn" --dpi 250 >/dev/null 2>&1 && fail "--dpi 250 accepted"
echo "velnor-preview command line: ok"
