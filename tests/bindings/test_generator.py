"""The generator's check catches drift: a stale generated file, a code without a row, a code the
library returns without documenting it or documents without returning it; and a number changed
in the table reaches every generated file."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

SOURCE = pathlib.Path(os.environ.get("VELNOR_SOURCE_DIR",
                                     pathlib.Path(__file__).resolve().parents[2]))
GENERATOR = SOURCE / "scripts" / "generate-bindings.py"
TREE = ["include", "api", "docs", "bindings/python/velnor", "bindings/dotnet", "bindings/vb6",
        "bindings/pascal", "bindings/java", "bindings/node", "src/exports", "src/commands", "src/port", "src/printfile", "src/truetype"]
DISABLE_BACK_FEED = '/* "JB\\r\\n". VLN_E_DISABLE_BACK_FEED_NOT_OPEN; VLN_E_DISABLE_BACK_FEED_APPEND_FAILED. */'



@pytest.fixture
def tree(tmp_path):
    for part in TREE:
        shutil.copytree(SOURCE / part, tmp_path / part)
    shutil.copy(SOURCE / "CMakeLists.txt", tmp_path)
    (tmp_path / "fuzz").mkdir()
    shutil.copy(SOURCE / "fuzz" / "api_fuzzer.cpp", tmp_path / "fuzz")
    return tmp_path


def check(tree):
    return subprocess.run([sys.executable, str(GENERATOR), "--check", "--root", str(tree)],
                          capture_output=True, text=True)


def test_the_copy_of_the_tree_is_up_to_date(tree):
    assert check(tree).returncode == 0


def edit(path, old, new):
    text = path.read_text()
    assert old in text
    path.write_text(text.replace(old, new))


def failure(tree):
    result = check(tree)
    assert result.returncode == 1
    return result.stderr


AND_RUN = "Add the missing names, then run: python3 scripts/generate-bindings.py\n"


def test_a_code_documented_without_a_row_fails_naming_it_and_the_command(tree):
    edit(tree / "include" / "velnor.h", DISABLE_BACK_FEED,
         DISABLE_BACK_FEED.replace(". */", "; VLN_E_NO_SUCH refused. */"))
    assert failure(tree) == (
        "velnor.h documents VLN_E_NO_SUCH for VLN_DisableBackFeed, but api/codes.json has no row "
        "of that name\n" + AND_RUN)


def test_a_code_the_table_gives_but_the_header_leaves_out_fails(tree):
    edit(tree / "include" / "velnor.h", DISABLE_BACK_FEED,
         '/* "JB\\r\\n". VLN_E_DISABLE_BACK_FEED_NOT_OPEN. */')
    assert failure(tree) == (
        "api/codes.json names VLN_E_DISABLE_BACK_FEED_APPEND_FAILED for VLN_DisableBackFeed, but "
        "velnor.h's comment of VLN_DisableBackFeed does not document it\n" + AND_RUN)


def test_a_code_returned_but_not_documented_for_the_function_fails(tree):
    # VLN_DisableBackFeed returning VLN_EnableBackFeed's code.
    edit(tree / "src" / "commands" / "geometry_settings.cpp",
         "run_command(VLN_E_DISABLE_BACK_FEED_NOT_OPEN,", "run_command(VLN_E_ENABLE_BACK_FEED_NOT_OPEN,")
    assert failure(tree) == (
        "src/commands/geometry_settings.cpp: VLN_DisableBackFeed returns "
        "VLN_E_ENABLE_BACK_FEED_NOT_OPEN, which api/codes.json does not name for "
        "VLN_DisableBackFeed\n"
        "api/codes.json names VLN_E_DISABLE_BACK_FEED_NOT_OPEN for VLN_DisableBackFeed, but "
        "VLN_DisableBackFeed's implementation never uses it\n" + AND_RUN)


def test_a_documented_code_that_no_code_returns_fails(tree):
    codes = tree / "api" / "codes.json"
    edit(codes, '"DISABLE_BACK_FEED_NOT_OPEN", "port not open", ["VLN_DisableBackFeed"]]',
         '"DISABLE_BACK_FEED_NOT_OPEN", "port not open", ["VLN_DisableBackFeed", "VLN_FeedBack"]]')
    edit(tree / "include" / "velnor.h", "VLN_E_FEED_BACK_APPEND_FAILED",
         "VLN_E_FEED_BACK_APPEND_FAILED; VLN_E_DISABLE_BACK_FEED_NOT_OPEN")
    assert failure(tree) == (
        "api/codes.json names VLN_E_DISABLE_BACK_FEED_NOT_OPEN for VLN_FeedBack, but "
        "VLN_FeedBack's implementation never uses it\n" + AND_RUN)


def test_a_function_the_api_fuzzer_never_calls_fails(tree):
    edit(tree / "fuzz" / "api_fuzzer.cpp", "VLN_DisableBackFeed()", "/* VLN_DisableBackFeed() */")
    assert failure(tree) == "fuzz/api_fuzzer.cpp never calls VLN_DisableBackFeed\n" + AND_RUN


def test_a_number_changed_in_the_table_reaches_every_generated_file(tree):
    edit(tree / "api" / "codes.json", '[-3204, "DISABLE_BACK_FEED_NOT_OPEN"',
         '[-3999, "DISABLE_BACK_FEED_NOT_OPEN"')
    assert check(tree).returncode == 1
    written = subprocess.run([sys.executable, str(GENERATOR), "--root", str(tree)],
                             capture_output=True, text=True)
    assert written.returncode == 0, written.stderr
    assert check(tree).returncode == 0
    for generated, line in [
            ("include/velnor_codes.h", "#define VLN_E_DISABLE_BACK_FEED_NOT_OPEN (-3999)"),
            ("bindings/python/velnor/_api.py", "VLN_E_DISABLE_BACK_FEED_NOT_OPEN = -3999"),
            ("bindings/dotnet/Velnor.cs",
             "public const int VLN_E_DISABLE_BACK_FEED_NOT_OPEN = -3999;"),
            ("bindings/vb6/velnor.bas",
             "Public Const VLN_E_DISABLE_BACK_FEED_NOT_OPEN As Long = -3999"),
            ("bindings/pascal/velnor.pas", "  VLN_E_DISABLE_BACK_FEED_NOT_OPEN = -3999;"),
            ("bindings/java/velnor/ResultCode.java",
             '    VLN_E_DISABLE_BACK_FEED_NOT_OPEN(-3999, "port not open", "VLN_DisableBackFeed")'),
            ("bindings/node/lib/api.js", "exports.VLN_E_DISABLE_BACK_FEED_NOT_OPEN = -3999;"),
            ("bindings/node/lib/api.d.ts",
             "export declare const VLN_E_DISABLE_BACK_FEED_NOT_OPEN: -3999;"),
            ("docs/functions.md", "| -3999 | `VLN_E_DISABLE_BACK_FEED_NOT_OPEN` | port not open |")]:
        assert line in (tree / generated).read_text(), generated
        assert "-3204" not in (tree / generated).read_text(), generated


def test_the_version_is_taken_from_the_project_and_checked(tree):
    project = tree / "CMakeLists.txt"
    project.write_text(re.sub(r"project\(velnor VERSION [\d.]+", "project(velnor VERSION 2.1.3.7",
                              project.read_text()))
    assert failure(tree) == (
        "generated files differ from what the generator writes:\n  include/velnor_version.h\n"
        "  bindings/python/velnor/_api.py\n  bindings/node/lib/api.js\n"
        "  bindings/node/lib/api.d.ts\n  bindings/node/package.json\n"
        "Run: python3 scripts/generate-bindings.py  (and commit the result)\n")
    subprocess.run([sys.executable, str(GENERATOR), "--root", str(tree)], check=True,
                   capture_output=True)
    assert '#define VELNOR_VERSION_STRING "2.1.3.7"' in (
        tree / "include" / "velnor_version.h").read_text()
    assert 'VERSION = "2.1.3.7"' in (tree / "bindings" / "python" / "velnor" / "_api.py").read_text()
    assert '"version": "2.1.3+7"' in (tree / "bindings" / "node" / "package.json").read_text()


@pytest.mark.parametrize("generated", ["include/velnor_codes.h", "bindings/vb6/velnor.bas",
                                       "docs/functions.md", "src/exports/velnor-x86.def",
                                       "bindings/pascal/velnor.pas",
                                       "bindings/java/velnor/VelnorLibrary.java",
                                       "bindings/node/lib/api.d.ts"])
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
