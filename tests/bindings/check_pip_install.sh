#!/usr/bin/env bash
# pip installs the Python package offline into a fresh virtual environment (Debian's flit_core
# through --system-site-packages), and the installed package prints a label.
#   check_pip_install.sh PYTHON PACKAGE_DIR     (VELNOR_LIBRARY names the built library)
set -euo pipefail
python=$1
package=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$python" -c 'import ensurepip, flit_core' 2>/dev/null; then
  echo "skipped: $python lacks ensurepip or flit_core (python3-venv, flit)"
  exit 77
fi
# Straight from the source tree, as the README says, which must be left as it was.
before=$(cd "$package" && find . | LC_ALL=C sort)
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/pip" install --quiet --no-build-isolation --no-index "$package"
after=$(cd "$package" && find . | LC_ALL=C sort)
[[ "$before" == "$after" ]] ||
  { echo "pip install left files in $package:"; diff <(echo "$before") <(echo "$after"); exit 1; }
cd "$work"
"$work/venv/bin/python" - <<'PY'
import importlib.metadata, pathlib, velnor
assert pathlib.Path(velnor.__file__).is_relative_to(pathlib.Path("venv").resolve()), velnor.__file__
# The package's version is the project's, as the generator wrote it.
assert importlib.metadata.version("velnor") == velnor.__version__ == velnor._api.VERSION
with velnor.Printer("file:out.prn") as printer:
    printer.print(velnor.Label().text(10, 10, "Hello"))
assert pathlib.Path("out.prn").read_bytes() == b'N\r\nT10,10,0,3,1,1,N,"Hello"\r\nW1,1\r\n'
PY
echo "pip install of $package works offline"
