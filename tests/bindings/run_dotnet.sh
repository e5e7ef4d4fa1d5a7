#!/usr/bin/env bash
# Compiles the .NET binding and its test with Mono's mcs and runs it against the built library.
#   run_dotnet.sh SOURCE_DIR LIBRARY_DIR
set -euo pipefail
source_dir=$1
library_dir=$2
if ! command -v mcs >/dev/null || ! command -v mono >/dev/null; then
  echo "skipped: Mono is not installed (mono-mcs, mono-runtime)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mcs -nologo -warnaserror -out:"$work/VelnorTest.exe" "$source_dir/bindings/dotnet/Velnor.cs" \
  "$source_dir/bindings/dotnet/LabelPrinter.cs" "$source_dir/tests/bindings/VelnorTest.cs"
cp "$source_dir/bindings/dotnet/App.config" "$work/VelnorTest.exe.config"
cd "$work"
LD_LIBRARY_PATH="$library_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" mono VelnorTest.exe "$work/out.prn"
