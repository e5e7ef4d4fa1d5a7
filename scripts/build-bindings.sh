#!/usr/bin/env bash
# Builds the bindings that ship as one file each, into OUT_DIR:
#   java  velnor.jar: the classes of bindings/java with their sources, against Debian's JNA
#   node  velnor-VERSION.tgz: the npm package of bindings/node, as npm pack makes it
#   scripts/build-bindings.sh OUT_DIR java|node...
# The jar's entries carry the last commit's time (SOURCE_DATE_EPOCH when set), so two builds of
# one commit match; npm pack stamps its own fixed time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
shift
jna=${VELNOR_JNA_JAR:-/usr/share/java/jna.jar}
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_java() {
  [[ -f $jna ]] || { echo "no $jna (libjna-java)" >&2; return 1; }
  mkdir "$work/classes"
  javac -nowarn --release 8 -Xlint:-options -encoding UTF-8 -cp "$jna" -d "$work/classes" \
    "$root"/bindings/java/velnor/*.java
  cp "$root"/bindings/java/velnor/*.java "$work/classes/velnor/"
  # Class-Path finds jna.jar beside velnor.jar: both in /usr/share/java on Debian.
  printf 'Class-Path: jna.jar\n' >"$work/manifest"
  rm -f "$out/velnor.jar"
  (cd "$work/classes" && LC_ALL=C find velnor -type f | LC_ALL=C sort |
    xargs jar --create --file "$out/velnor.jar" --manifest "$work/manifest" \
      --date "$(date -u -d @"$stamp" +%Y-%m-%dT%H:%M:%SZ)")
  echo "$out/velnor.jar"
}

build_node() {
  local tarball
  # npm's cache stays in the build tree unless npm_config_cache names another.
  tarball=$(cd "$root/bindings/node" &&
    npm_config_cache=${npm_config_cache:-$root/build/npm-cache} npm pack --silent \
      --pack-destination "$out")
  echo "$out/$tarball"
}

for what in "$@"; do
  case $what in
    java) build_java ;;
    node) build_node ;;
    *) echo "usage: $0 OUT_DIR java|node..." >&2; exit 2 ;;
  esac
done
