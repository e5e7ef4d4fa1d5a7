#!/usr/bin/env bash
# The Windows archives as a user takes them: each zip unzipped into a fresh directory holds what
# it promises; MinGW builds the README's Windows host (copied out of the README) against the
# archive's files alone, and under wine, in a fresh prefix, the host prints its label through
# wine's spooler to "Label Printer", a printer whose port is a file. Where the archive has
# velnor-preview.exe, it draws that label under wine as the Linux build's velnor-preview does.
#   windows_archives_test.sh PACKAGES_DIR SOURCE_DIR VELNOR_PREVIEW
# Exit status 77 (skipped) when there is no archive or no wine.
set -euo pipefail
packages=$(realpath "$1")
source=$(realpath "$2")
preview=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
# Without a display MessageBoxA returns at once; with one, a box would wait for a click.
unset DISPLAY WAYLAND_DISPLAY
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
compgen -G "$packages/velnor-*-win*.zip" >/dev/null || { echo "no Windows archive: skipped"; exit 77; }
[[ -x /usr/lib/wine/wine64 ]] || { echo "no wine: skipped"; exit 77; }

work=$(mktemp -d /tmp/velnor-zips.XXXXXX)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/readme_examples.py" "$source/README.md" "$work" windows-label.c
printf 'N\r\nQ400,24\r\nT30,30,0,3,1,1,N,"SHIP TO: J. Smith"\r\nB30,80,0,1,2,4,100,B,"SHP0042"\r\nW1,1\r\n' \
  >"$work/expected.prn"
"$preview" "$work/expected.prn" -o "$work/expected.png" 2>/dev/null

for zip in "$packages"/velnor-*-win*.zip; do
  name=$(basename "$zip" .zip)
  echo "== $name"
  case $name in
    *-win64) compiler=x86_64-w64-mingw32-gcc loader=/usr/lib/wine/wine64 arch=win64 ;;
    *-win32) compiler=i686-w64-mingw32-gcc loader=/usr/lib/wine/wine arch=win32 ;;
    *) fail "unexpected archive $name" ;;
  esac
  dir=$work/$name
  mkdir "$dir"
  (cd "$dir" && unzip -q "$zip")
  root=$dir/$name
  for file in bin/velnor.dll bin/velnor.lib bin/velnor.def lib/velnor.dll.a include/velnor.h \
    include/velnor_codes.h bindings/dotnet/Velnor.cs bindings/dotnet/LabelPrinter.cs \
    bindings/dotnet/App.config bindings/vb6/velnor.bas bindings/python/velnor/__init__.py \
    docs/reference.md docs/functions.md share/licenses/velnor/copyright; do
    [[ -f $root/$file ]] || fail "$name has no $file"
  done
  if [[ -x $loader ]]; then
    host=$dir/host
    mkdir "$host"
    cp "$work/windows-label.c" "$host/label.c"
    (cd "$host" && "$compiler" -Wall -Wextra label.c -I"$root/include" "$root/lib/velnor.dll.a" \
      -o label.exe) || fail "$name: the README's host does not build against the archive"
    cp "$root/bin/velnor.dll" "$host/"
    (
      export WINEPREFIX=$dir/prefix WINEDEBUG=-all
      [[ $arch == win32 ]] && export WINEARCH=win32
      # The prefix's wine processes end before its directory goes, on every path.
      trap '"$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true' EXIT
      "$loader" wineboot.exe --init >/dev/null 2>&1
      # A printer of wine's spooler, "Label Printer", whose port is a file of this machine.
      key='HKLM\System\CurrentControlSet\Control\Print\Printers\Label Printer'
      for value in "Name=Label Printer" "Port=$host/printed.prn" "Datatype=RAW" \
        "Print Processor=winprint" "Printer Driver=Generic / Text Only"; do
        "$loader" reg add "$key" /v "${value%%=*}" /t REG_SZ /d "${value#*=}" /f >/dev/null 2>&1
      done
      "$loader" reg add "$key" /v Attributes /t REG_DWORD /d 0 /f >/dev/null 2>&1
      cd "$host"
      "$loader" label.exe || fail "$name: the host failed under wine"
      cmp -s printed.prn "$work/expected.prn" ||
        fail "$name: the printer received $(od -c printed.prn 2>&1 | head -5)"
      echo "$name: the README's host, built against the archive alone, printed its label"
      if [[ -f $root/bin/velnor-preview.exe ]]; then
        "$loader" "$root/bin/velnor-preview.exe" printed.prn -o printed.png 2>/dev/null ||
          fail "$name: velnor-preview.exe failed"
        cmp -s <(pngtopnm printed.png) <(pngtopnm "$work/expected.png") ||
          fail "$name: velnor-preview.exe draws the label otherwise than the Linux build"
        echo "$name: velnor-preview.exe draws it as the Linux build does"
      fi
    )
  else
    echo "$name: no $loader here: the archive's contents are checked, its host is not run"
  fi
done
