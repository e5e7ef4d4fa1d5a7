"""The generator's check catches drift: a stale generated file, a code without a name."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ.get("VELNOR_SOURCE_DIR",
                                     pathlib.Path(__file__).resolve().parents[2]))
GENERATOR = SOURCE / "scripts" / "generate-bindings.py"
TREE = ["include", "api", "docs", "bindings/python/velnor", "bindings/dotnet", "bindings/vb6",
        "src/exports"]


@pytest.fixture
def tree(tmp_path):
    for part in TREE:
        shutil.copytree(SOURCE / part, tmp_path / part)
    return tmp_path


def check(tree):
    return subprocess.run([sys.executable, str(GENERATOR), "--check", "--root", str(tree)],
                          capture_output=True, text=True)


def test_the_copy_of_the_tree_is_up_to_date(tree):
    assert check(tree).returncode == 0


def test_a_code_documented_without_a_name_fails_naming_it_and_the_command(tree):
    header = tree / "include" / "velnor.h"
    text = header.read_text()
    line = '/* "JB\\r\\n". -3204; -3041. */'
    assert line in text
    header.write_text(text.replace(line, '/* "JB\\r\\n". -3204; -3041; -3999 refused. */'))
    result = check(tree)
    assert result.returncode == 1
    assert result.stderr == (
        "velnor.h documents -3999 for VLN_DisableBackFeed, but api/codes.json has no row naming "
        "it for VLN_DisableBackFeed\nAdd the missing names, then run: "
        "python3 scripts/generate-bindings.py\n")


@pytest.mark.parametrize("generated", ["include/velnor_codes.h", "bindings/vb6/velnor.bas",
                                       "docs/reference.md", "src/exports/velnor-x86.def"])
def test_an_edited_generated_file_fails_naming_it_and_the_command(tree, generated):
    path = tree / generated
    data = path.read_bytes()
    at = data.rindex(b"VLN_DrawText")  # the last one stands in the generated part of each
    path.write_bytes(data[:at] + b"VLN_DrawTexts" + data[at + len(b"VLN_DrawText"):])
    result = check(tree)
    assert result.returncode == 1
    assert result.stderr == (
        f"generated files differ from what the generator writes:\n  {generated}\n"
        "Run: python3 scripts/generate-bindings.py  (and commit the result)\n")
