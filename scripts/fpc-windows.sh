#!/usr/bin/env bash
# Free Pascal for Windows programs, from Debian alone, into build/fpc-windows/:
#   win64/  the x86-64 Windows run-time units, compiled by Debian's ppcx64 from fpc-source
#   win32/  the i386 Windows run-time units, compiled by ppc386, the i386 compiler of Debian's
#           fp-compiler-3.2.2:i386 unpacked here (installing it would replace the machine's
#           amd64 binutils)
# Debian packages no Windows units. Both compilers link Windows programs with their own linker.
#   scripts/fpc-windows.sh        prints the directory; reuses it when it was made for the
#                                 same fpc-source version
# Then: ppcx64 -Twin64 -Fubuild/fpc-windows/win64/units ... (or build/fpc-windows/ppc386 -Twin32
# -Fubuild/fpc-windows/win32/units ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build/fpc-windows
version=$(dpkg-query -W -f='${Version}' fpc-source-3.2.2 2>/dev/null) ||
  { echo "no fpc-source-3.2.2 (scripts/deps.sh windows)" >&2; exit 1; }
rtl=/usr/share/fpcsrc/3.2.2/rtl
if [[ $(cat "$out/.complete" 2>/dev/null) == "$version" ]]; then
  echo "$out"
  exit 0
fi
rm -rf "$out"
mkdir -p "$out/download"
# The i386 compiler of the same version, statically linked: it runs without i386 libraries.
(cd "$out/download" && apt-get download -q "fp-compiler-3.2.2:i386=$version" >/dev/null 2>&1) ||
  { echo "cannot download fp-compiler-3.2.2:i386 $version (dpkg --add-architecture i386)" >&2
    exit 1; }
dpkg-deb -x "$out"/download/fp-compiler-3.2.2_*_i386.deb "$out/download/root"
cp "$out/download/root/usr/lib/i386-linux-gnu/fpc/3.2.2/ppc386" "$out/ppc386"
rm -rf "$out/download"

build_rtl() {
  local compiler=$1 target=$2 cpu=$3 units=$out/$2/units
  local include=(-Fi$rtl/inc -Fi$rtl/$cpu -Fi$rtl/win -Fi$rtl/$target -Fi$rtl/win/wininc)
  mkdir -p "$units"
  # The system unit first, then every other unit of the target through its build unit.
  "$compiler" -T$target -n -Us -Sg -O2 -FE"$units" "${include[@]}" "$rtl/$target/system.pp" \
    >"$out/$target/build.log"
  "$compiler" -T$target -n -O2 -FE"$units" -Fu"$units" "${include[@]}" -Fu$rtl/inc -Fu$rtl/win \
    -Fu$rtl/$cpu -Fu$rtl/objpas -Fi$rtl/objpas -Fu$rtl/objpas/sysutils -Fi$rtl/objpas/sysutils \
    -Fu$rtl/objpas/classes -Fi$rtl/objpas/classes "$rtl/objpas/objpas.pp" \
    "$rtl/$target/buildrtl.pp" >>"$out/$target/build.log"
}
build_rtl ppcx64 win64 x86_64
build_rtl "$out/ppc386" win32 i386
echo "$version" >"$out/.complete"
echo "$out"
