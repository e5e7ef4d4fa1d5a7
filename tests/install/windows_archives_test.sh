#!/usr/bin/env bash
# The Windows archives as a user takes them: each zip unzipped into a fresh directory holds what
# it promises; MinGW builds two hosts against the archive's files alone, the README's Windows
# example (copied out of the README) and the sample program; under wine, in a fresh prefix, each
# prints through wine's spooler to a printer whose port is a file: the README's label to "Label
# Printer", the sample label (its TrueType line drawn on the "VELNOR M-4200" device of wine's
# PostScript driver) to "Sample Printer", byte for byte as the Linux build prints it. Where the
# archive has velnor-preview.exe, it draws the sample label as the golden picture shows it.
# Where Free Pascal for Windows can be made from Debian (scripts/fpc-windows.sh), the README's
# Pascal label, compiled against the archive's units with an installed printer's name, prints to
# "Pascal Printer" what the Linux program prints. The traps table of tests/bindings runs through
# the archive's C header and Pascal units: every result and byte the C host's, its results the
# table's.
#   windows_archives_test.sh PACKAGES_DIR SOURCE_DIR
# Exit status 77 (skipped) when there is no archive or no wine.
set -euo pipefail
packages=$(realpath "$1")
source=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
# Without a display MessageBoxA returns at once; with one, a box would wait for a click.
unset DISPLAY WAYLAND_DISPLAY
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
compgen -G "$packages/velnor-*-win*.zip" >/dev/null ||
  { echo "no Windows archive: skipped"; exit 77; }
[[ -x /usr/lib/wine/wine64 ]] || { echo "no wine: skipped"; exit 77; }

work=$(mktemp -d /tmp/velnor-zips.XXXXXX)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/readme_examples.py" "$source/README.md" "$work" windows-label.c
printf 'N\r\nQ400,24\r\nT30,30,0,3,1,1,N,"SHIP TO: J. Smith"\r\nB30,80,0,1,2,4,100,B,"SHP0042"\r\nW1,1\r\n' \
  >"$work/expected.prn"
printf 'N\r\nq812\r\nQ400,24\r\nT30,30,0,3,1,1,N,"SHIP TO: J. Smith"\r\nB30,80,0,1,2,4,100,B,"SHP0042"\r\nW1,1\r\n' \
  >"$work/expected-pascal.prn"
fpc_windows=""
if command -v ppcx64 >/dev/null; then
  fpc_windows=$(bash "$source/scripts/fpc-windows.sh") ||
    { echo "no Free Pascal for Windows here: the Pascal host is not run"; fpc_windows=""; }
  /usr/bin/python3 "$here/readme_examples.py" "$source/README.md" "$work" label.pas
  sed "s/'file:label.prn'/'Pascal Printer'/" "$work/label.pas" >"$work/pascal-label.pas"
  cmp -s "$work/label.pas" "$work/pascal-label.pas" && fail "no printer name in the Pascal label"
fi
golden=$source/tests/data/preview

for zip in "$packages"/velnor-*-win*.zip; do
  name=$(basename "$zip" .zip)
  echo "== $name"
  case $name in
    *-win64) compiler=x86_64-w64-mingw32-gcc loader=/usr/lib/wine/wine64 arch=win64
      pascal=ppcx64 ;;
    *-win32) compiler=i686-w64-mingw32-gcc loader=/usr/lib/wine/wine arch=win32
      pascal=$fpc_windows/ppc386 ;;
    *) fail "unexpected archive $name" ;;
  esac
  dir=$work/$name
  mkdir "$dir"
  (cd "$dir" && unzip -q "$zip")
  root=$dir/$name
  for file in bin/velnor.dll bin/velnor.lib bin/velnor.def lib/velnor.dll.a include/velnor.h \
    include/velnor_codes.h bindings/dotnet/Velnor.cs bindings/dotnet/LabelPrinter.cs \
    bindings/dotnet/App.config bindings/vb6/velnor.bas bindings/python/velnor/__init__.py \
    bindings/pascal/velnor.pas bindings/pascal/velnorprinter.pas bindings/java/velnor.jar \
    docs/reference.md docs/functions.md share/licenses/velnor/copyright; do
    [[ -f $root/$file ]] || fail "$name has no $file"
  done
  # The jar holds the classes with their sources; the npm tarball the package as npm packs it.
  jar=$(unzip -Z1 "$root/bindings/java/velnor.jar")
  grep -qx velnor/LabelPrinter.java <<<"$jar" && grep -qx velnor/LabelPrinter.class <<<"$jar" ||
    fail "$name: velnor.jar lacks LabelPrinter's class or source"
  tarballs=("$root"/bindings/node/velnor-*.tgz)
  [[ -f ${tarballs[0]} ]] && grep -qx package/lib/api.js <<<"$(tar -tzf "${tarballs[0]}")" ||
    fail "$name: no npm tarball with the generated declarations in bindings/node"
  if [[ -x $loader ]]; then
    host=$dir/host
    mkdir "$host"
    cp "$work/windows-label.c" "$host/label.c"
    cp "$source/examples/print_label.c" "$host/"
    for program in label print_label; do
      (cd "$host" && "$compiler" -Wall -Wextra $program.c -I"$root/include" \
        "$root/lib/velnor.dll.a" -o $program.exe) ||
        fail "$name: $program.c does not build against the archive"
    done
    if [[ -n $fpc_windows ]]; then
      mkdir "$host/units"
      cp "$work/pascal-label.pas" "$host/"
      (cd "$host" && "$pascal" -T$arch -n -vewn -Sew -FUunits -Fu"$fpc_windows/$arch/units" \
        -Fu"$root/bindings/pascal" -opascal_label.exe pascal-label.pas >units/build.log) ||
        { cat "$host/units/build.log"; fail "$name: the README's Pascal label does not compile"; }
    fi
    cp "$root/bin/velnor.dll" "$host/"
    /usr/bin/python3 "$source/tests/bindings/traps.py" --windows-programs "$source" "$host/traps"
    (cd "$host/traps/c" && "$compiler" -Wall -Wextra -Werror traps.c -I"$root/include" \
      "$root/lib/velnor.dll.a" -o traps.exe) || fail "$name: the traps table's C host"
    cp "$root/bin/velnor.dll" "$host/traps/c/"
    if [[ -n $fpc_windows ]]; then
      (cd "$host/traps/pascal" && mkdir units && "$pascal" -T$arch -n -vewn -Sew -FUunits \
        -Fu"$fpc_windows/$arch/units" -Fu"$root/bindings/pascal" traps.pas >units/build.log) ||
        { cat "$host/traps/pascal/units/build.log"; fail "$name: the traps table in Pascal"; }
      cp "$root/bin/velnor.dll" "$host/traps/pascal/"
    fi
    (
      export WINEPREFIX=$dir/prefix WINEDEBUG=-all
      [[ $arch == win32 ]] && export WINEARCH=win32
      # The prefix's wine processes end before its directory goes, on every path.
      trap '"$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true' EXIT
      "$loader" wineboot.exe --init >/dev/null 2>&1
      # Printers of wine's spooler whose ports are files of this machine.
      for printer in "Label Printer:label" "Sample Printer:sample" "VELNOR M-4200:device" \
        "Pascal Printer:pascal" "Merge Printer:merge"; do
        key="HKLM\\System\\CurrentControlSet\\Control\\Print\\Printers\\${printer%%:*}"
        for value in "Name=${printer%%:*}" "Port=$host/${printer#*:}.prn" "Datatype=RAW" \
          "Print Processor=winprint" "Printer Driver=Wine PostScript Driver"; do
          "$loader" reg add "$key" /v "${value%%=*}" /t REG_SZ /d "${value#*=}" /f >/dev/null 2>&1
        done
        "$loader" reg add "$key" /v Attributes /t REG_DWORD /d 0 /f >/dev/null 2>&1
      done
      cd "$host"
      "$loader" label.exe || fail "$name: the README's host failed under wine"
      cmp -s label.prn "$work/expected.prn" ||
        fail "$name: Label Printer received $(od -c label.prn 2>&1 | head -5)"
      echo "$name: the README's host, built against the archive alone, printed its label"
      "$loader" print_label.exe "Sample Printer" >/dev/null ||
        fail "$name: the sample program failed under wine"
      cmp -s sample.prn "$golden/sample_label.prn" ||
        fail "$name: not the Linux build's sample label: $(cmp sample.prn \
          "$golden/sample_label.prn")"
      echo "$name: the sample program, built against the archive alone, printed the sample label"
      if [[ -f pascal_label.exe ]]; then
        "$loader" pascal_label.exe || fail "$name: the Pascal label failed under wine"
        cmp -s pascal.prn "$work/expected-pascal.prn" ||
          fail "$name: Pascal Printer received $(od -c pascal.prn 2>&1 | head -5)"
        echo "$name: the README's Pascal label, built by Free Pascal against the archive's units," \
          "printed the Linux program's bytes"
      fi
      "$loader" regedit /S "$host/traps/printers.reg"
      for language in c pascal; do
        [[ -f $host/traps/$language/traps.exe ]] || continue
        (cd "$host/traps/$language" && "$loader" traps.exe >results.txt) ||
          fail "$name: the traps table's $language program failed under wine"
      done
      /usr/bin/python3 "$source/tests/bindings/traps.py" --windows-compare "$source" \
        "$host/traps" || fail "$name: the traps table"
      echo "$name: the traps table gave the table's results, and the same bytes in every language"
      if [[ -f $root/bin/velnor-preview.exe ]]; then
        "$loader" "$root/bin/velnor-preview.exe" sample.prn -o sample.png 2>/dev/null ||
          fail "$name: velnor-preview.exe failed"
        cmp -s <(pngtopnm sample.png) <(pngtopnm "$golden/sample_label.png") ||
          fail "$name: velnor-preview.exe draws the sample label otherwise than its golden"
        echo "$name: velnor-preview.exe draws it as its golden shows it"
      fi
      if [[ -f $root/bin/velnor-merge.exe ]]; then
        [[ -f $root/share/licenses/codemirror/copyright ]] ||
          fail "$name: the studio's editor comes without its licence"
        merge_data=Z:${source//\//\\}\\tests\\data\\merge
        "$loader" "$root/bin/velnor-merge.exe" "$merge_data\\shipping_form.prn" \
          "$merge_data\\shipping_rows.csv" --printer "Merge Printer" >/dev/null ||
          fail "$name: velnor-merge.exe failed"
        cmp -s merge.prn "$source/tests/data/merge/shipping_batch.prn" ||
          fail "$name: velnor-merge.exe sent other bytes than the golden batch"
        echo "$name: velnor-merge.exe printed the shipping rows as the golden batch"
      fi
    )
  else
    echo "$name: no $loader here: the archive's contents are checked, its host is not run"
  fi
done
