#!/usr/bin/env bash
# velnor-merge.exe and the studio under wine: the batch of the shipping rows is the golden batch
# byte for byte, each row's picture is the label velnor-preview.exe draws from that batch, a
# row that cannot be printed stops it with nothing written, and velnor-preview.exe --studio
# serves the studio page and draws the sample label as its golden.
#   merge_and_studio.sh WINE_LOADER VELNOR_MERGE_EXE VELNOR_PREVIEW_EXE MERGE_DATA PREVIEW_GOLDENS
set -euo pipefail
loader=$1
merge=$2
preview=$3
data=$4
golden=$5
work=$(mktemp -d /tmp/velnor-wine-merge.XXXXXX)
studio_pid=""
trap '[[ -n $studio_pid ]] && kill "$studio_pid" 2>/dev/null; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "== velnor-merge.exe"
"$loader" "$merge" "$(windows_path "$data/shipping_form.prn")" \
  "$(windows_path "$data/shipping_rows.csv")" --out "$(windows_path "$work/batch.prn")" \
  --preview "$(windows_path "$work/rows")" >"$work/merge.out" 2>&1 ||
  fail "velnor-merge.exe failed: $(cat "$work/merge.out")"
cmp "$work/batch.prn" "$data/shipping_batch.prn" || fail "the batch differs from the golden batch"
"$loader" "$preview" "$(windows_path "$work/batch.prn")" -o "$(windows_path "$work/label.png")" \
  >/dev/null 2>&1 || fail "velnor-preview.exe could not draw the batch"
for row in $(seq -w 1 20); do
  cmp -s <(pngtopnm "$work/rows/$row.png") <(pngtopnm "$work/label-$((10#$row)).png") ||
    fail "row $row's picture is not the batch's label $((10#$row))"
done
echo "20 rows drawn as the batch prints them"
# Through velnor.dll's spooler path to a printer of wine's whose port is a file here.
key='HKLM\System\CurrentControlSet\Control\Print\Printers\Merge Printer'
for value in "Name=Merge Printer" "Port=$work/printed.prn" "Datatype=RAW" \
  "Print Processor=winprint" "Printer Driver=Wine PostScript Driver"; do
  "$loader" reg add "$key" /v "${value%%=*}" /t REG_SZ /d "${value#*=}" /f >/dev/null 2>&1
done
"$loader" reg add "$key" /v Attributes /t REG_DWORD /d 0 /f >/dev/null 2>&1
"$loader" "$merge" "$(windows_path "$data/shipping_form.prn")" \
  "$(windows_path "$data/shipping_rows.csv")" --printer "Merge Printer" >"$work/printed.out" 2>&1 ||
  fail "velnor-merge.exe --printer failed: $(cat "$work/printed.out")"
cmp "$work/printed.prn" "$data/shipping_batch.prn" ||
  fail "the printer received other bytes than the golden batch"
echo "the batch reached a Windows printer as one document, byte for byte"
# A value longer than its variable: nothing written, the row and column named.
{ cat "$data/shipping_rows.csv"; printf 'Q. Longer Than Thirty Bytes Of Name,1 Road,Town,SHP1,21\r\n'; } \
  >"$work/bad.csv"
status=0
"$loader" "$merge" "$(windows_path "$data/shipping_form.prn")" "$(windows_path "$work/bad.csv")" \
  --out "$(windows_path "$work/bad.prn")" >"$work/bad.out" 2>&1 || status=$?
((status == 1)) || fail "a bad row ended with $status"
grep -q 'row 21, column "Name": the value has 35 bytes' "$work/bad.out" || fail "$(cat "$work/bad.out")"
[[ ! -e $work/bad.prn ]] || fail "a batch was written despite a bad row"

echo "== velnor-preview.exe --studio"
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
# A new prefix can refuse the first bind of a free port (10048): a second start works.
for attempt in 1 2; do
  port=$(free_port)
  "$loader" "$preview" --studio --http "127.0.0.1:$port" >"$work/studio.out" 2>&1 &
  studio_pid=$!
  for _ in $(seq 300); do grep -q "studio on" "$work/studio.out" && break; sleep 0.1; done
  grep -q "studio on" "$work/studio.out" && break
  kill "$studio_pid" 2>/dev/null || true
  wait "$studio_pid" 2>/dev/null || true
  studio_pid=""
done
[[ -n $studio_pid ]] || fail "the studio did not start: $(cat "$work/studio.out")"
page=http://127.0.0.1:$port
# The line is printed as the server starts listening: under wine on a slow machine the first
# connection can still be refused, so it is tried again for a while.
curl -sf --retry 30 --retry-delay 1 --retry-connrefused --max-time 60 "$page/studio" | grep -q "<title>velnor studio</title>" || fail "no studio page"
curl -sf -o /dev/null "$page/codemirror.js" || fail "no editor"
curl -sf --data-binary "@$golden/sample_label.prn" "$page/api/preview" >"$work/preview.json" ||
  fail "the studio did not draw the sample label"
/usr/bin/python3 - "$work/preview.json" "$work/studio-label.png" <<'PY'
import base64, json, sys
answer = json.load(open(sys.argv[1]))
assert len(answer["labels"]) == 1, answer["diagnostics"]
open(sys.argv[2], "wb").write(base64.b64decode(answer["labels"][0]["png"].split(",")[1]))
PY
cmp -s <(pngtopnm "$work/studio-label.png") <(pngtopnm "$golden/sample_label.png") ||
  fail "the studio drew the sample label otherwise"
status=$(curl -s -o /dev/null -w '%{http_code}' -H "Origin: http://evil.example" \
  --data-binary W1,1 "$page/api/preview")
[[ $status == 403 ]] || fail "a post from another site was answered $status"
kill -INT "$studio_pid"
wait "$studio_pid" || fail "the studio did not stop cleanly"
studio_pid=""
echo "the studio is served and draws the sample label as its golden"
