#!/usr/bin/env bash
# Every golden job of the preview rendered by velnor-preview.exe under wine equals the Linux
# build's golden dot for dot, and makes exactly the goldens' labels.
#   preview_goldens.sh WINE_LOADER WRITE_GOLDEN_JOBS_EXE VELNOR_PREVIEW_EXE GOLDEN_DIR
set -euo pipefail
loader=$1
writer=$2
preview=$3
golden=$4
work=$(mktemp -d /tmp/velnor-wine-goldens.XXXXXX)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
# The programs take Windows paths; wine's drive Z: is the root of the Linux file system.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work/jobs" "$work/labels"
"$loader" "$writer" "$(windows_path "$work/jobs")" || fail "writing the golden jobs"
for job in "$work"/jobs/*.prn; do
  base=$(basename "$job" .prn)
  name=${base%.*}
  dpi=${base##*.}
  "$loader" "$preview" "$(windows_path "$job")" --dpi "$dpi" \
    -o "$(windows_path "$work/labels/$name.png")" >/dev/null 2>"$work/stderr" ||
    fail "$name: velnor-preview.exe failed: $(cat "$work/stderr")"
done

expected=$(cd "$golden" && ls -- *.png | sort)
made=$(cd "$work/labels" && ls -- *.png | sort)
[[ $made == "$expected" ]] || fail "labels made: $(echo $made); goldens: $(echo $expected)"
for label in $made; do
  cmp -s <(pngtopnm "$work/labels/$label") <(pngtopnm "$golden/$label") ||
    fail "$label differs from the golden"
done
echo "$(wc -w <<<"$made") labels equal their goldens"
