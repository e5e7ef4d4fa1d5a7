#!/usr/bin/env bash
# Builds the PAPPL that velnor-printer-app links: Debian's pappl source package with the
# project's patches (third_party/pappl/series, applied in order) as a static libpappl.a; its
# own dependencies stay Debian's shared libraries (scripts/deps.sh installs their -dev packages).
#   scripts/pappl.sh [plain|sanitize]    (default: plain; sanitize builds it under
#                                         AddressSanitizer, for the sanitizer build of the tree)
# The result goes to CACHE/FLAVOUR/KEY (include/pappl/, lib/libpappl.a, lib/pkgconfig/pappl.pc,
# share/licenses/pappl/), KEY made from the source version, the patches, the compiler flags and
# this script; CACHE/FLAVOUR/prefix points at the current one, and its path is the last line
# printed. A build whose key is there already is reused, so a second run rebuilds nothing.
# CACHE is build/pappl unless VELNOR_PAPPL_CACHE names another (a copy of the tree, as the
# Debian package build makes, can share one). The configure step of the tree runs this script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-plain}
cache=${VELNOR_PAPPL_CACHE:-$root/build/pappl}
patches=$root/third_party/pappl
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
((jobs <= 6)) || jobs=6

# Debian's own flags for its packages (hardening included), position-independent as the
# tree's code is.
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS) -fPIC"
case $flavour in
  plain) ;;
  sanitize) cflags+=" -fsanitize=address -fno-omit-frame-pointer" ;;
  *) echo "pappl: unknown flavour $flavour" >&2; exit 2 ;;
esac
ldflags=$(dpkg-buildflags --get LDFLAGS)

mkdir -p "$cache/sources" "$cache/$flavour"
# One build at a time: the plain and the sanitizer trees may be configured at once.
exec 9>"$cache/.lock"
flock 9

# shellcheck source=scripts/lib/debian-source.sh
source "$root/scripts/lib/debian-source.sh"
debian_source_init pappl "$cache" >&2
version=$(debian_source_version pappl)

mapfile -t series < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$patches/series")
key_text=$(echo "pappl $version"
           echo "flags $cflags | $ldflags"
           (cd "$patches" && sha256sum series "${series[@]}")
           sha256sum "$0" "$root/scripts/lib/debian-source.sh" | cut -d" " -f1)
key=$(sha256sum <<<"$key_text" | cut -c1-16)
out=$cache/$flavour/$key

if [[ -f $out/.complete ]]; then
  echo "pappl: $flavour reused ($out)" >&2
else
  echo "pappl: building $version with ${#series[@]} patches ($flavour)" >&2
  # Debian 1.3.1-2 changes no upstream source (its part is packaging alone), so the upstream
  # tarball stands for it when the mirror lacks Debian's part.
  source=$(debian_source_dir pappl "$version" "$cache/sources/pappl-$version" upstream-ok)
  work=$out.work
  rm -rf "$out" "$work"
  mkdir -p "$work"
  cp -a "$source/." "$work/src"
  for patch in "${series[@]}"; do
    patch -d "$work/src" -p1 --forward --batch --quiet <"$patches/$patch" ||
      { echo "pappl: $patch does not apply to $version" >&2; exit 1; }
  done
  # Root servers keep their state in /var/lib and their socket in /run, as Debian's build.
  (cd "$work/src" &&
    CFLAGS="$cflags" LDFLAGS="$ldflags" ./configure --prefix="$out" --localstatedir=/var \
      --with-papplsockdir=/run --disable-shared --with-dnssd=avahi --with-tls=gnutls \
      >"$work/configure.log" 2>&1 ||
      { tail -30 "$work/configure.log" >&2; exit 1; }
    make -C pappl -j"$jobs" >"$work/make.log" 2>&1 || { tail -30 "$work/make.log" >&2; exit 1; }
    make -C pappl install >/dev/null)
  mkdir -p "$out/share/licenses/pappl"
  cp "$work/src/LICENSE" "$work/src/NOTICE" "$out/share/licenses/pappl/"
  echo "$key_text" >"$out/versions.txt"
  rm -rf "$work"
  touch "$out/.complete"
  echo "pappl: $flavour ready ($out)" >&2
fi
ln -sfn "$key" "$cache/$flavour/prefix"
# Earlier keys' builds are of no further use.
find "$cache/$flavour" -mindepth 1 -maxdepth 1 ! -name "$key" ! -name prefix -exec rm -rf {} +
echo "$out"
