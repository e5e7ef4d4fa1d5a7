#!/usr/bin/env bash
# Builds what users install, into build/packages/:
#   libvelnor2, libvelnor-dev, velnor-preview and python3-velnor as Debian packages
#   (dpkg-buildpackage over packaging/debian/, checked by lintian), and
#   velnor-VERSION-win64.zip and velnor-VERSION-win32.zip (the Windows DLL, its import files,
#   headers, bindings, reference and licence texts; the preview where the Windows build has it).
#   Both hold the Pascal units, velnor.jar and the npm tarball; libvelnor-java holds the jar.
#   scripts/package.sh [deb|windows]...     (default: both)
# The version is CMakeLists.txt's. VELNOR_JOBS bounds the parallel build jobs (default: every
# core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
kinds=("$@")
((${#kinds[@]})) || kinds=(deb windows)
out=$root/build/packages
version=$(cmake -P packaging/project-version.cmake)
jobs=${VELNOR_JOBS:-$(nproc)}
# The last commit's time stamps what is built, so two builds of one commit match.
commit_time=$(git log -1 --format=%ct 2>/dev/null || date +%s)
mkdir -p "$out"
scripts/deps.sh package

build_debs() {
  local stage=$out/debian-build
  local source=$stage/velnor-$version
  rm -rf "$stage"
  mkdir -p "$source"
  # dpkg-buildpackage builds in a copy of the tree: it wants debian/ at the top and writes its
  # results beside the tree.
  tar -C "$root" --exclude=./build --exclude=./.git --exclude=./dist -cf - . |
    tar -C "$source" -xf -
  cp -r packaging/debian "$source/debian"
  cat >"$source/debian/changelog" <<CHANGELOG
velnor ($version) unstable; urgency=medium

  * Release $version.

 -- velnor developers <velnor@example.org>  $(date -R -d @"${SOURCE_DATE_EPOCH:-$commit_time}")
CHANGELOG
  echo "building the Debian packages (log: $stage/build.log)"
  # The copy shares the checkout's cache of the patched PAPPL (scripts/pappl.sh).
  (cd "$source" && VELNOR_PAPPL_CACHE="$root/build/pappl" \
    DEB_BUILD_OPTIONS="nocheck noddebs parallel=$jobs" \
    dpkg-buildpackage -b -us -uc >"$stage/build.log" 2>&1) ||
    { tail -40 "$stage/build.log"; return 1; }
  rm -f "$out"/*.deb
  mv "$stage"/*.deb "$out/"
  rm -rf "$stage"
  lintian --fail-on error "$out"/*.deb
  ls "$out"/*.deb
}

build_windows() {
  local arch bits tree name stage shared
  # The jar and the npm tarball are the same for both.
  shared=$out/bindings-stage
  rm -rf "$shared"
  scripts/build-bindings.sh "$shared" java node >/dev/null
  for arch in x64 x86; do
    bits=64
    [[ $arch == x86 ]] && bits=32
    if ! command -v "$( [[ $arch == x64 ]] && echo x86_64 || echo i686)-w64-mingw32-g++-posix" \
      >/dev/null; then
      echo "no mingw-w64 cross compiler for $arch (scripts/deps.sh windows): skipped"
      continue
    fi
    tree=$root/build/windows-$arch
    name=velnor-$version-win$bits
    stage=$out/$name
    # The preview's libraries (reused when cross-built already), then the tree configured as the
    # Windows suites configure it, so that a tree they built is only brought up to date.
    scripts/windows-deps.sh "$arch"
    cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELNOR_WERROR=ON \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-$arch.cmake -DVELNOR_BUILD_BENCH=OFF \
      -DVELNOR_BUILD_PREVIEW=ON >/dev/null
    cmake --build "$tree" --parallel "$jobs" >/dev/null
    rm -rf "$stage" "$out/$name.zip"
    cmake --install "$tree" --prefix "$stage" --strip >/dev/null
    mkdir -p "$stage/bindings/python" "$stage/bindings/dotnet" "$stage/bindings/vb6" \
      "$stage/docs"
    cp -r bindings/python/velnor bindings/python/pyproject.toml bindings/python/README.md \
      "$stage/bindings/python/"
    cp bindings/dotnet/Velnor.cs bindings/dotnet/LabelPrinter.cs bindings/dotnet/App.config \
      "$stage/bindings/dotnet/"
    cp bindings/vb6/velnor.bas "$stage/bindings/vb6/"
    mkdir -p "$stage/bindings/pascal" "$stage/bindings/java" "$stage/bindings/node"
    cp bindings/pascal/velnor.pas bindings/pascal/velnorprinter.pas "$stage/bindings/pascal/"
    cp "$shared/velnor.jar" "$stage/bindings/java/"
    cp "$shared"/velnor-*.tgz "$stage/bindings/node/"
    cp docs/reference.md docs/functions.md "$stage/docs/"
    licenses "$stage"
    (cd "$out" && find "$name" -exec touch -d @"$commit_time" {} + &&
      find "$name" | LC_ALL=C sort | zip -q -X -@ "$name.zip")
    rm -rf "$stage"
    echo "$out/$name.zip"
  done
  rm -rf "$shared"
}

# Beside the licences the install tree has (those of the preview's libraries, where it is
# built): the project's own, and those of the C and C++ runtimes linked into every program.
licenses() {
  local stage=$1 doc
  for doc in velnor:packaging/debian/copyright \
    gcc-runtime:/usr/share/doc/gcc-mingw-w64-base/copyright \
    mingw-w64-runtime:/usr/share/doc/mingw-w64-common/copyright; do
    mkdir -p "$stage/share/licenses/${doc%%:*}"
    cp "${doc#*:}" "$stage/share/licenses/${doc%%:*}/copyright"
  done
}

for kind in "${kinds[@]}"; do
  case $kind in
    deb) build_debs ;;
    windows) build_windows ;;
    *) echo "usage: $0 [deb|windows]..." >&2; exit 2 ;;
  esac
done
