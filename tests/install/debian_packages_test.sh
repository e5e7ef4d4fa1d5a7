#!/usr/bin/env bash
# The Debian packages as a user installs them. apt-get installs the set into a throwaway root,
# an overlay of this machine's own root that is dropped afterwards, so the machine and the
# tree's own tests never see an installed copy. There the README's C, Python and C# examples,
# copied out of the README, run exactly as written against the installed files, and so do its
# commands that install the printer application, start it as a service and add a printer (in a
# network namespace of their own, so that its port is private); then a purge must leave nothing
# of the packages behind.
#   debian_packages_test.sh PACKAGES_DIR SOURCE_DIR VELNOR_PREVIEW
# VELNOR_PREVIEW is the build tree's program, which draws the label the installed one must draw.
# Exit status 77 (skipped) when not root or no overlay can be mounted here.
set -euo pipefail
packages=$(realpath "$1")
source=$(realpath "$2")
preview=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
[[ $(id -u) -eq 0 ]] || { echo "not root, cannot make a throwaway root: skipped"; exit 77; }
probe=$(mktemp -d)
mkdir "$probe"/{lower,upper,scratch,merged}
unshare --mount --propagation private mount -t overlay overlay \
  -o "lowerdir=$probe/lower,upperdir=$probe/upper,workdir=$probe/scratch" "$probe/merged" \
  2>/dev/null || { rm -rf "$probe"; echo "no overlay mounts here: skipped"; exit 77; }
rm -rf "$probe"
debs=("$packages"/{libvelnor2,libvelnor-dev,velnor-preview,python3-velnor,velnor-printer-app}_*.deb)
for deb in "${debs[@]}"; do [[ -f $deb ]] || { echo "missing $deb"; exit 1; }; done
# The Java binding's package; the README's Pascal, Java and JavaScript examples run as well (those
# whose compilers or runtimes this machine has).
debs+=("$packages"/libvelnor-java_*.deb)
[[ -f ${debs[-1]} ]] || { echo "missing ${debs[-1]}"; exit 1; }

work=$(mktemp -d /tmp/velnor-debs.XXXXXX)
trap 'rm -rf "$work"' EXIT
share=$work/share
mkdir -p "$work"/{upper,scratch,root} "$share/debs" "$share/examples"
cp "${debs[@]}" "$share/debs/"
cp "$here/installed_packages_check.sh" "$share/"
/usr/bin/python3 "$here/readme_examples.py" "$source/README.md" "$share/examples" \
  label.c label-c.sh label.py label-py.sh label.cs label-cs.sh printer-app-service.sh
mkdir -p "$share/examples/bindings/dotnet"
cp "$source"/bindings/dotnet/{Velnor.cs,LabelPrinter.cs,App.config} \
  "$share/examples/bindings/dotnet/"
/usr/bin/python3 "$here/readme_examples.py" "$source/README.md" "$share/examples" \
  label.pas label-pas.sh Label.java label-java.sh label.mjs label-node.sh
# Debian has no home for the npm package: the JavaScript example installs its tarball.
if command -v npm >/dev/null; then
  bash "$source/scripts/build-bindings.sh" "$share/examples" node >/dev/null
fi
# The label every example prints, and its picture as the build tree draws it.
printf 'N\r\nq812\r\nQ400,24\r\nT30,30,0,3,1,1,N,"SHIP TO: J. Smith"\r\nB30,80,0,1,2,4,100,B,"SHP0042"\r\nW1,1\r\n' \
  >"$share/expected.prn"
"$preview" "$share/expected.prn" -o "$share/expected.png" 2>/dev/null

# A mount namespace of its own: the mounts vanish with it, whatever happens inside.
unshare --mount --propagation private bash -euo pipefail -c '
  work=$1 share=$2 root=$1/root
  mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/scratch" "$root"
  for dir in proc sys dev; do mount --rbind "/$dir" "$root/$dir"; done
  mkdir -p "$root/velnor-test"
  mount --bind "$share" "$root/velnor-test"
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    chroot "$root" bash /velnor-test/installed_packages_check.sh /velnor-test
' unshare-root "$work" "$share"
echo "the Debian packages install, serve the README's C, Python and C# examples and its printer application commands, and purge cleanly"
