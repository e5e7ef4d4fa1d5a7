#!/usr/bin/env bash
# One binding built and run as its users build and run it, against the built library: the
# README's first label in its language must print byte for byte what the README's C program
# prints, and the binding's own test program must pass.
#   run_binding.sh pascal|java|node SOURCE_DIR LIBRARY_DIR BUILD_DIR
# node installs the npm tarball into a fresh BUILD_DIR/node-host (which the traps table then
# uses), with npm's cache in BUILD_DIR/npm-cache. Exit status 77 (skipped) when the language's
# tools are not installed.
set -euo pipefail
language=$1
source=$(realpath "$2")
library=$(realpath "$3")
build=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
jna=/usr/share/java/jna.jar
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
case $language in
  pascal) command -v fpc >/dev/null || skip "no Free Pascal (fp-compiler fp-units-rtl)" ;;
  java) command -v javac >/dev/null && [[ -f $jna ]] || skip "no javac or JNA (libjna-java)" ;;
  node) command -v node >/dev/null && command -v npm >/dev/null || skip "no node or npm" ;;
  *) echo "usage: $0 pascal|java|node SOURCE_DIR LIBRARY_DIR BUILD_DIR" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LD_LIBRARY_PATH=$library${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export npm_config_cache=$build/npm-cache
/usr/bin/python3 "$source/tests/install/readme_examples.py" "$source/README.md" "$work" \
  label.c label.pas Label.java label.mjs
mkdir "$work/c" "$work/run"
cc -Wall -Wextra "$work/label.c" -I"$source/include" -L"$library" -lvelnor -o "$work/c/label"
(cd "$work/c" && ./label)
# What the test programs print: the soft-font text in Latin-1, a PDF417 symbol, a bitmap, a
# stored graphic, the raw bytes, two copies.
printf 'N\r\nT10,10,0,A,1,1,N,"Gr\374\337e"\r\n''b200,100,P,150,100,s1,c0,x2,y4,r0,l0,t0,o0,'\
'"PDF"\r\nGW300,10,1,2\017\000GG300,40,"LOGO"\r\n; raw\0\r\nW1,2\r\n' >"$work/expected.prn"

run="$work/run"
case $language in
  pascal)
    cp "$work/label.pas" "$here/velnor_test.pas" "$run/"
    cd "$run"
    for program in label velnor_test; do
      fpc -vewn -Sew -FU. -Fu"$source/bindings/pascal" -Fl"$library" $program.pas >build.log ||
        { cat build.log; fail "$program.pas does not compile"; }
    done
    ./label
    ./velnor_test "$run/test.prn"
    ;;
  java)
    bash "$source/scripts/build-bindings.sh" "$work/jar" java >/dev/null
    cp "$work/Label.java" "$here/VelnorJavaTest.java" "$run/"
    cd "$run"
    javac -Xlint:all,-path -Werror -cp "$work/jar/velnor.jar:$jna" Label.java VelnorJavaTest.java
    java -cp "$work/jar/velnor.jar:$jna:." Label
    java -cp "$work/jar/velnor.jar:$jna:." VelnorJavaTest "$run/test.prn"
    ;;
  node)
    bash "$source/scripts/build-bindings.sh" "$work/npm" node >/dev/null
    host=$build/node-host
    rm -rf "$host"
    mkdir -p "$host"
    cp "$work"/npm/velnor-*.tgz "$work/label.mjs" "$here/node_test.mjs" "$host/"
    cd "$host"
    npm install --no-audit --no-fund --loglevel=error ./velnor-*.tgz
    node label.mjs
    mv label.prn "$run/"
    node node_test.mjs "$run/test.prn"
    # The generated declarations and the hand-written ones agree with what the package exports.
    node --input-type=module -e '
      import fs from "node:fs";
      import velnor from "velnor";
      const declared = fs.readFileSync("node_modules/velnor/lib/api.d.ts", "utf8");
      const functions = [...declared.matchAll(/^  (\w+)\(/gm)].map((m) => m[1]);
      const missing = functions.filter((name) => typeof velnor.native[name] !== "function");
      const exported = Object.keys(velnor.native).length;
      if (functions.length !== exported || missing.length) {
        throw new Error(`declared ${functions.length} of ${exported}, missing ${missing}`);
      }
      const codes = [...declared.matchAll(/^export declare const (VLN_\w+): (-?\d+);/gm)];
      const wrong = codes.filter(([, name, value]) => velnor[name] !== Number(value));
      if (wrong.length) throw new Error(`codes ${wrong.map((w) => w[1])}`);'
    ;;
esac
cmp "$run/label.prn" "$work/c/label.prn" ||
  fail "the README's $language label: $(od -c "$run/label.prn" | head -5)"
cmp "$run/test.prn" "$work/expected.prn" ||
  fail "the $language test program printed $(od -c "$run/test.prn" | head -5)"
echo "the README's $language label is the C program's, byte for byte"
