#!/usr/bin/env python3
"""Runs the calls of traps.json through every binding whose tools are installed: C, Python, C#
(Mono), Free Pascal, Java and Node.js. The table is written out as one program in each
language, calling the binding's declarations of the library directly; each program runs in a
fresh directory, prints every result, and leaves one print file per case. Every result and every
file must be the C host's, and the C host's results the table's.

  traps.py SOURCE_DIR LIBRARY_DIR NODE_HOST_DIR     (NODE_HOST_DIR: where the npm package is
                                                     installed, or "" to leave Node.js out)

For Windows, where the programs are built and run under wine by the caller:
  traps.py --windows-programs SOURCE_DIR OUT_DIR    writes OUT_DIR/c/traps.c and
      OUT_DIR/pascal/traps.pas, which print case N to the printer "Traps LANGUAGE N", and
      OUT_DIR/printers.reg, which installs those printers with their ports in OUT_DIR/LANGUAGE/
  traps.py --windows-compare SOURCE_DIR OUT_DIR     compares what the programs printed (each
      program's output in OUT_DIR/LANGUAGE/results.txt) with the C host's and the table's
"""

import importlib.util
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

WINDOWS = sys.argv[1] if sys.argv[1].startswith("--windows") else None
ARGUMENTS = sys.argv[2:] if WINDOWS else sys.argv[1:]
SOURCE = pathlib.Path(ARGUMENTS[0]).resolve()
LIBRARY_DIR = pathlib.Path(ARGUMENTS[1]).resolve()  # OUT_DIR for Windows
NODE_HOST = pathlib.Path(ARGUMENTS[2]).resolve() if len(ARGUMENTS) > 2 and ARGUMENTS[2] else None
LIBRARY = LIBRARY_DIR / "libvelnor.so.2"
JNA = pathlib.Path("/usr/share/java/jna.jar")
# The file OurSendFile sends in every case that names it.
SEND_FILE = b"; sent\r\n"


def load_generator():
    found = importlib.util.spec_from_file_location("generator",
                                                   SOURCE / "scripts" / "generate-bindings.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    module.use_root(SOURCE)
    return module


KINDS = {f["name"]: [a["kind"] for a in f["arguments"]]
         for f in load_generator().build_description()["functions"]}
TABLE = json.loads((pathlib.Path(__file__).parent / "traps.json").read_text())["cases"]


def as_bytes(value):
    return value.encode("latin-1")


def as_byte(value):
    return value if isinstance(value, int) else ord(value)


class Language:
    """How one language spells the calls; write() returns the program's files."""

    name = ""
    eight_bit = True
    tools = ()
    # The printer of case N: a file printer in the program's directory, or on Windows an
    # installed printer whose port is such a file.
    windows = False

    def printer(self, number):
        if self.windows:
            return f"Traps {self.name} {number}"
        return f"file:case-{number}.prn"

    def available(self):
        return all(shutil.which(tool) for tool in self.tools)

    def argument(self, kind, value):
        if value is None:
            return self.null
        if kind == "char":
            return self.char(as_byte(value))
        if kind in ("string", "bytes"):
            return self.text(as_bytes(value), kind)
        return self.number(value, kind)

    def number(self, value, kind):
        return str(value)

    def call(self, function, values):
        args = ", ".join(self.argument(kind, value)
                         for kind, value in zip(KINDS[function], values))
        return f"{self.prefix}{function}({args})"

    def calls(self, number, case):
        """The calls of one case, the print and the last error, as expressions in order."""
        return ([self.call("OpenPort", [self.printer(number)]),
                 self.call("VLN_ClearBuffer", [])] +
                [self.call(function, values) for function, values, _ in case["calls"]] +
                [self.call("VLN_PrintLabel", [1, 1]), self.call("GetErrState", [])])


def c_text(data):
    out = ""
    for byte in data:
        char = chr(byte)
        out += char if 0x20 <= byte < 0x7f and char not in '"\\?' else f"\\{byte:03o}"
    return f'"{out}"'


class C(Language):
    name, tools, prefix, null = "C", ("cc",), "", "NULL"
    directory = "c"

    def char(self, byte):
        return f"(char){byte}"

    def number(self, value, kind):
        return f"{value}u" if kind == "unsigned" else str(value)

    def text(self, data, kind):
        return c_text(data)

    def write(self, cases):
        lines = ["#include <stdio.h>", '#include "velnor.h"', "int main(void) {"]
        for number, case in cases:
            for expression in self.calls(number, case):
                lines.append(f'  printf("%d ", {expression});')
            lines += ['  printf("\\n");', "  ClosePort();"]
        lines += ["  return 0;", "}"]
        return {"traps.c": "\n".join(lines) + "\n"}

    def run(self, directory):
        subprocess.run(["cc", "-Wall", "-Wextra", "-Werror", "traps.c", f"-I{SOURCE}/include",
                        f"-L{LIBRARY_DIR}", "-lvelnor", "-o", "traps"], cwd=directory, check=True)
        return ["./traps"]


class Python(Language):
    name, prefix, null = "Python", "lib.", "None"

    def available(self):
        return True

    def char(self, byte):
        return repr(bytes([byte]))

    def text(self, data, kind):
        return repr(data)

    def write(self, cases):
        lines = ["from velnor import _library", "lib = _library.library()"]
        for number, case in cases:
            results = ", ".join(self.calls(number, case))
            lines += [f"print(*[{results}], '')", "lib.ClosePort()"]
        return {"traps.py": "\n".join(lines) + "\n"}

    def run(self, directory):
        return ["/usr/bin/python3", "traps.py"]

    def environment(self):
        return {"PYTHONPATH": str(SOURCE / "bindings" / "python"),
                "VELNOR_LIBRARY": str(LIBRARY), "PYTHONDONTWRITEBYTECODE": "1"}


class CSharp(Language):
    # Mono passes a string as UTF-8 on Linux: bytes above 0x7F cannot be sent as on Windows.
    name, tools, prefix, null, eight_bit = "C#", ("mcs", "mono"), "N.", "null", False

    def char(self, byte):
        return f"(byte){byte}"

    def number(self, value, kind):
        return f"{value}u" if kind == "unsigned" else str(value)

    def text(self, data, kind):
        if kind == "bytes":
            return "new byte[] {" + ", ".join(str(b) for b in data) + "}"
        return '"' + "".join(chr(b) if 0x20 <= b < 0x7f and chr(b) not in '"\\' else
                             f"\\u{b:04x}" for b in data) + '"'

    def write(self, cases):
        lines = ["using System;", "using N = Velnor.NativeMethods;",
                 "static class Traps {", "  static void Main() {"]
        for number, case in cases:
            for expression in self.calls(number, case):
                lines.append(f'    Console.Write({expression} + " ");')
            lines += ["    Console.WriteLine();", "    N.ClosePort();"]
        lines += ["  }", "}"]
        return {"Traps.cs": "\n".join(lines) + "\n"}

    def run(self, directory):
        dotnet = SOURCE / "bindings" / "dotnet"
        subprocess.run(["mcs", "-nologo", "-warnaserror", "-out:traps.exe", "Traps.cs",
                        str(dotnet / "Velnor.cs")], cwd=directory, check=True)
        shutil.copy(dotnet / "App.config", directory / "traps.exe.config")
        return ["mono", "traps.exe"]


def pascal_text(data):
    out, quoted = "", False
    for byte in data:
        if 0x20 <= byte < 0x7f:
            out += ("" if quoted else "'") + ("''" if byte == 0x27 else chr(byte))
            quoted = True
        else:
            out += ("'" if quoted else "") + f"#{byte}"
            quoted = False
    return (out + ("'" if quoted else "")) or "''"


class Pascal(Language):
    name, tools, prefix, null = "Free Pascal", ("fpc",), "", "nil"
    directory = "pascal"

    def char(self, byte):
        return f"AnsiChar({byte})"

    def text(self, data, kind):
        return f"PAnsiChar(AnsiString({pascal_text(data)}))"

    def write(self, cases):
        lines = ["program Traps;", "{$MODE DELPHI}", "uses velnor;", "begin"]
        for number, case in cases:
            for expression in self.calls(number, case):
                lines.append(f"  Write({expression}, ' ');")
            lines += ["  WriteLn;", "  ClosePort;"]
        lines += ["end."]
        return {"traps.pas": "\n".join(lines) + "\n"}

    def run(self, directory):
        subprocess.run(["fpc", "-vewn", "-Sew", "-FU.", f"-Fu{SOURCE}/bindings/pascal",
                        f"-Fl{LIBRARY_DIR}", "traps.pas"], cwd=directory, check=True,
                       stdout=subprocess.DEVNULL)
        return ["./traps"]


def java_text(data):
    # Octal escapes: javac reads a backslash-u escape before it reads the string literal.
    return '"' + "".join(chr(b) if 0x20 <= b < 0x7f and chr(b) not in '"\\' else
                         f"\\{b:03o}" for b in data) + '"'


class Java(Language):
    name, tools, prefix, null = "Java", ("javac", "java"), "L.", "null"

    def available(self):
        return super().available() and JNA.exists()

    def char(self, byte):
        return f"(byte) {byte}"

    def number(self, value, kind):
        return f"(int) {value}L" if kind == "unsigned" else str(value)

    def text(self, data, kind):
        if kind == "bytes":
            return "new byte[] {" + ", ".join(f"(byte) {b}" for b in data) + "}"
        return java_text(data)

    def write(self, cases):
        lines = ["public class Traps {",
                 "  static final velnor.VelnorLibrary L = velnor.Velnor.LIBRARY;",
                 "  public static void main(String[] args) {"]
        for number, case in cases:
            for expression in self.calls(number, case):
                lines.append(f'    System.out.print({expression} + " ");')
            lines += ["    System.out.println();", "    L.ClosePort();"]
        lines += ["  }", "}"]
        return {"Traps.java": "\n".join(lines) + "\n"}

    def run(self, directory):
        subprocess.run(["bash", str(SOURCE / "scripts" / "build-bindings.sh"), str(directory),
                        "java"], check=True, stdout=subprocess.DEVNULL)
        classpath = f"velnor.jar:{JNA}:."
        subprocess.run(["javac", "-cp", classpath, "Traps.java"], cwd=directory, check=True)
        return ["java", "-cp", classpath, "Traps"]


class Node(Language):
    name, tools, prefix, null = "Node.js", ("node",), "native.", "null"

    def available(self):
        return (super().available() and NODE_HOST is not None and
                (NODE_HOST / "node_modules" / "velnor").is_dir())

    def char(self, byte):
        return str(byte)

    def text(self, data, kind):
        if kind == "bytes":
            return "Buffer.from([" + ", ".join(str(b) for b in data) + "])"
        return json.dumps(data.decode("latin-1"))

    def write(self, cases):
        lines = ['const native = require("velnor").native;']
        for number, case in cases:
            results = ", ".join(self.calls(number, case))
            lines += [f'console.log([{results}].join(" ") + " ");', "native.ClosePort();"]
        return {"traps.js": "\n".join(lines) + "\n"}

    def run(self, directory):
        return ["node", "traps.js"]

    def environment(self):
        return {"NODE_PATH": str(NODE_HOST / "node_modules")}


def run(language, cases, work):
    """The program's result lines and print files, in a fresh directory."""
    directory = work / language.name.replace(" ", "-").replace("#", "sharp")
    directory.mkdir()
    (directory / "send.txt").write_bytes(SEND_FILE)
    for name, text in language.write(cases).items():
        (directory / name).write_text(text, encoding="utf-8")
    command = language.run(directory)
    environment = dict(os.environ, LD_LIBRARY_PATH=str(LIBRARY_DIR))
    environment.update(getattr(language, "environment", dict)())
    result = subprocess.run(command, cwd=directory, env=environment, capture_output=True,
                            timeout=120)
    if result.returncode != 0:
        raise RuntimeError(f"{language.name}: {command} failed:\n{result.stderr.decode()}")
    return result.stdout.decode().splitlines(), print_files(directory, cases)


def table_problems(name, cases, lines):
    """Where a host's results are not the table's."""
    problems = []
    for (number, case), line in zip(cases, lines):
        expected = [function_result for _, _, function_result in case["calls"]]
        got = [int(value) for value in line.split()][2:-2]
        if got != expected:
            problems.append(f"{name}: case {number} ({case['name']}): results {got}, the table "
                            f"says {expected}")
    if len(lines) != len(cases):
        problems.append(f"{name}: {len(lines)} result lines for {len(cases)} cases")
    return problems


def compare(language, chosen, lines, files, c_lines, c_files):
    """Where a binding's results or bytes are not the C host's."""
    problems = []
    for (number, case), line in zip(chosen, lines):
        if line != c_lines[number]:
            problems.append(f"{language}: case {number} ({case['name']}): results "
                            f"{line!r}, the C host's {c_lines[number]!r}")
        if files[number] != c_files[number]:
            problems.append(f"{language}: case {number} ({case['name']}): printed "
                            f"{files[number]!r}, the C host {c_files[number]!r}")
    if len(lines) != len(chosen):
        problems.append(f"{language}: {len(lines)} result lines for {len(chosen)} cases")
    return problems


def print_files(directory, cases):
    return {number: (directory / f"case-{number}.prn").read_bytes()
            if (directory / f"case-{number}.prn").exists() else None for number, _ in cases}


PRINTERS_KEY = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Printers"


def windows(mode, out):
    cases = list(enumerate(TABLE))
    languages = (C(), Pascal())
    if mode == "--windows-programs":
        registry = ["REGEDIT4", ""]
        for language in languages:
            language.windows = True
            directory = out / language.directory
            directory.mkdir(parents=True, exist_ok=True)
            (directory / "send.txt").write_bytes(SEND_FILE)
            for name, text in language.write(cases).items():
                (directory / name).write_text(text, encoding="utf-8")
            for number, _ in cases:
                name = language.printer(number)
                registry += [
                    f"[{PRINTERS_KEY}\\{name}]",
                    f'"Name"="{name}"', f'"Port"="{directory}/case-{number}.prn"',
                    '"Datatype"="RAW"', '"Print Processor"="winprint"',
                    '"Printer Driver"="Wine PostScript Driver"', '"Attributes"=dword:00000000', ""]
        (out / "printers.reg").write_text("\r\n".join(registry), encoding="ascii")
        return 0
    # A language whose program was not built (no compiler for it) has no results.
    results = {language.name: ((out / language.directory / "results.txt").read_text().splitlines(),
                               print_files(out / language.directory, cases))
               for language in languages if (out / language.directory / "results.txt").exists()}
    c_lines, c_files = results.pop("C")
    problems = table_problems("C", cases, c_lines)
    for name, (lines, files) in results.items():
        problems += compare(name, cases, lines, files, c_lines, c_files)
        print(f"{name}: ran {len(cases)} cases")
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


def main():
    if WINDOWS:
        return windows(WINDOWS, pathlib.Path(ARGUMENTS[1]).resolve())
    cases = list(enumerate(TABLE))
    problems = []
    with tempfile.TemporaryDirectory() as temporary:
        work = pathlib.Path(temporary)
        c_lines, c_files = run(C(), cases, work)
        problems += table_problems("C", cases, c_lines)
        for language in (Python(), CSharp(), Pascal(), Java(), Node()):
            if not language.available():
                print(f"{language.name}: not installed here, not run")
                continue
            chosen = [(n, c) for n, c in cases if language.eight_bit or not c.get("eight_bit")]
            lines, files = run(language, chosen, work)
            problems += compare(language.name, chosen, lines, files, c_lines, c_files)
            left = len(cases) - len(chosen)
            print(f"{language.name}: ran {len(chosen)} cases"
                  + (f" ({left} of 8-bit text left out: it sends UTF-8 here)" if left else ""))
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
