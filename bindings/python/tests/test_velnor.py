"""The Python bindings against the built library (VELNOR_LIBRARY).

VELNOR_SAME_LABEL names the C program that prints the same label through the C API alone;
VELNOR_SOURCE_DIR the repository, whose other bindings are checked against the header.
"""

import os
import pathlib
import re
import socket
import subprocess
import threading

import pytest

import velnor
from velnor import _api

SOURCE = pathlib.Path(os.environ.get("VELNOR_SOURCE_DIR",
                                     pathlib.Path(__file__).resolve().parents[3]))
BITMAP = bytes([0x00, 0xFF, 0x0F, 0xF0, 0xAA, 0x55])


@pytest.fixture
def workdir(tmp_path, monkeypatch):
    """A fresh current directory: the library keeps its spool file there."""
    monkeypatch.chdir(tmp_path)
    (tmp_path / "logo.pcx").write_bytes(bytes(range(256)) * 3)
    return tmp_path


def every_element(pcx_path):
    """The label of tests/bindings/same_label.c, element for element."""
    return (velnor.Label()
            .size(812, 600, gap=24)
            .origin(8, 4)
            .speed(4)
            .darkness(10)
            .direction("T")
            .text(20, 10, "Café 48", font=3)
            .text(400, 10, "Soft", font="A", rotation=90, horizontal=2, vertical=3, reverse=True)
            .barcode(20, 60, "VELNOR-0001", type="1", height=80, narrow=2, wide=4)
            .barcode(20, 200, "4006381333931", type="E30", height=60, narrow=3, wide=6,
                     readable=False, rotation=180)
            .pdf417(400, 200, "Ship to: 1", width=300, height=150, level=2, module_width=3,
                    module_height=6)
            .bar(10, 300, 700, 4)
            .white_bar(12, 301, 100, 2)
            .diagonal(10, 320, 200, 400, thickness=3)
            .box(5, 5, 800, 590, thickness=2)
            .bitmap(600, 320, 2, BITMAP)
            .store_graphic("LOGO", pcx_path)
            .graphic(600, 400, "LOGO")
            .truetype(20, 450, "Grüße", face="DejaVu Sans", height=40, weight=700,
                      graphic_name="TT1")
            .print_pcx(700, 400, pcx_path)
            .delete_graphic("OLD")
            .store_form("FORM1", velnor.Label()
                        .variable(0, 12, prompt="Name?")
                        .counter(1, 4, step="+1", prompt="Start?", justification="R")
                        .text(20, 520, "Form", font=2))
            .recall_form("FORM1")
            .delete_form("FORM0")
            .cut(3)
            .raw(b"; raw\r\n"))


def c_library_output(workdir):
    out = workdir / "c.prn"
    subprocess.run([os.environ["VELNOR_SAME_LABEL"], f"file:{out}", str(workdir / "logo.pcx")],
                   check=True, cwd=workdir)
    return out.read_bytes()


def test_every_element_writes_what_the_c_library_writes(workdir):
    expected = c_library_output(workdir)
    out = workdir / "python.prn"
    with velnor.Printer(f"file:{out}") as printer:
        printer.print(every_element(workdir / "logo.pcx"), copies=2)
    assert out.read_bytes() == expected
    # The file printer and the socket printer receive the same bytes; the start is plain text.
    assert expected.startswith(b'N\r\nq812\r\nQ600,24\r\nR8,4\r\nS4\r\nH10\r\nZT\r\n'
                               b'T20,10,0,3,1,1,N,"Caf\xe9 48"\r\nT400,10,1,A,2,3,R,"Soft"\r\n')


class Listener:
    """A loopback printer: accepts connections and keeps every byte each one sent."""

    def __init__(self):
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.jobs = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            with connection:
                chunks = []
                while chunk := connection.recv(65536):
                    chunks.append(chunk)
                self.jobs.append(b"".join(chunks))

    def close(self):
        # shutdown wakes the accept that close alone would leave waiting.
        self.server.shutdown(socket.SHUT_RDWR)
        self.server.close()


def test_socket_printer_receives_the_c_library_bytes_once_per_job(workdir):
    expected = c_library_output(workdir)
    listener = Listener()
    try:
        label = every_element(workdir / "logo.pcx")
        with velnor.Printer(f"socket://127.0.0.1:{listener.port}") as printer:
            printer.print(label, copies=2)
            printer.send(b"~raw job\r\n")
    finally:
        listener.close()
        listener.thread.join(timeout=10)
    assert listener.jobs == [expected, b"N\r\n~raw job\r\n"]


@pytest.mark.parametrize("make, function, code, name", [
    (lambda: velnor.Label().text(0, 0, "x" * 96), "VLN_DrawText", velnor.VLN_E_TEXT_REFUSED,
     "VLN_E_TEXT_REFUSED"),
    (lambda: velnor.Label().text(0, 0, "x", horizontal=25), "VLN_DrawText",
     velnor.VLN_E_TEXT_REFUSED, "VLN_E_TEXT_REFUSED"),
    (lambda: velnor.Label().graphic(0, 0, "N" * 17), "VLN_DrawPcxGraphics",
     velnor.VLN_E_PCX_DRAW_NAME_REFUSED, "VLN_E_PCX_DRAW_NAME_REFUSED"),
    (lambda: velnor.Label().store_graphic("G", "missing.pcx"), "VLN_PcxGraphicsDownload",
     velnor.VLN_E_PCX_FILE_NOT_OPENED, "VLN_E_PCX_FILE_NOT_OPENED"),
    (lambda: velnor.Label().pdf417(0, 0, "d", level=9), "VLN_DrawBar2D_Pdf417",
     velnor.VLN_E_PDF417_REFUSED, "VLN_E_PDF417_REFUSED"),
    (lambda: velnor.Label().raw(b"x" * 10241), "Pulse", velnor.VLN_E_RAW_TOO_LONG,
     "VLN_E_RAW_TOO_LONG"),
])
def test_a_refused_element_raises_error_with_its_name_and_message(workdir, make, function, code,
                                                                  name):
    out = workdir / "refused.prn"
    with velnor.Printer(f"file:{out}") as printer:
        with pytest.raises(velnor.Error) as raised:
            printer.print(make())
    error = raised.value
    assert (error.function, error.code, error.name) == (function, code, name)
    message = next(row[2] for row in _api.CODES if row[1] == name)
    assert error.message == message
    assert str(error) == f"{function} failed: {code} {name}: {message}"
    assert out.read_bytes() == b""  # nothing was submitted


def test_a_printer_that_cannot_be_opened_raises_and_leaves_none_open(workdir):
    name = f"file:{workdir / 'missing' / 'out.prn'}"
    with pytest.raises(velnor.Error) as raised:
        velnor.Printer(name)
    assert (raised.value.function, raised.value.name, raised.value.printer) == (
        "OpenPort", "VLN_E_PRINTER_OPEN_FAILED", name)
    assert str(raised.value).startswith(f"OpenPort failed on printer {name}: -2992 ")
    with velnor.Printer(f"file:{workdir / 'after.prn'}"):
        pass


def test_a_network_printer_that_refuses_is_named_in_the_error(workdir):
    # A port nobody listens on: the connection is refused when the document starts.
    with socket.create_server(("127.0.0.1", 0)) as closed:
        port = closed.getsockname()[1]
    name = f"socket://127.0.0.1:{port}?timeout=10"
    with velnor.Printer(name) as printer:
        with pytest.raises(velnor.Error) as raised:
            printer.print(velnor.Label().text(10, 10, "x"))
    error = raised.value
    assert (error.function, error.code, error.printer) == ("VLN_PrintLabel", -2896, name)
    assert str(error) == (f"VLN_PrintLabel failed on printer {name}: -2896 "
                          "VLN_E_START_DOC_REFUSED: the printer cannot be reached or opened to "
                          "start the document")


@pytest.mark.parametrize("make, error", [
    (lambda: velnor.Label().text(0, 0, "€"), UnicodeEncodeError),
    (lambda: velnor.Label().text(0, 0, "x", rotation=45), ValueError),
    (lambda: velnor.Label().text(0, 0, "x", font=6), ValueError),
    (lambda: velnor.Label().text(0, 0, b"x"), TypeError),
    (lambda: velnor.Label().bitmap(0, 0, 2, b"abc"), ValueError),
])
def test_arguments_python_cannot_pass_are_refused_before_the_library(make, error):
    with pytest.raises(error):
        make()


def test_the_label_encoding_is_the_callers_choice(workdir):
    out = workdir / "cp1250.prn"
    with velnor.Printer(f"file:{out}") as printer:
        printer.print(velnor.Label(encoding="cp1250").text(0, 0, "Łódź"))
    assert out.read_bytes() == b'N\r\nT0,0,0,3,1,1,N,"\xa3\xf3d\x9f"\r\nW1,1\r\n'


def test_out_of_range_copies_are_refused_before_anything_is_sent(workdir):
    out = workdir / "copies.prn"
    with velnor.Printer(f"file:{out}") as printer:
        with pytest.raises(ValueError):
            printer.print(velnor.Label(), copies=0)
    assert out.read_bytes() == b""


def header_names():
    header = (SOURCE / "include" / "velnor.h").read_text()
    return sorted(re.findall(r"VLN_API\s+\w+\s+VLN_CALL\s+(\w+)\s*\(", header))


def test_every_binding_declares_exactly_the_exported_functions():
    names = header_names()
    declared = {
        "python": [name for name, _, _ in _api.FUNCTIONS],
        "dotnet": re.findall(r"public static extern \w+ (\w+)\(",
                             (SOURCE / "bindings/dotnet/Velnor.cs").read_text()),
        "vb6": re.findall(r'Public Declare (?:Function|Sub) (\w+) Lib "velnor.dll"',
                          (SOURCE / "bindings/vb6/velnor.bas").read_text()),
        "def": re.findall(r"^  (\w+)$", (SOURCE / "src/exports/velnor.def").read_text(), re.M),
        "def-x86": re.findall(r"^  (\w+)@\d+$",
                              (SOURCE / "src/exports/velnor-x86.def").read_text(), re.M),
    }
    for binding, found in declared.items():
        assert sorted(found) == names, binding
    assert len(names) == 57


def test_preview_draws_the_label_without_printing_it(workdir):
    from velnor import _preview
    label = velnor.Label().size(200, 100).box(0, 0, 199, 99, thickness=4)
    try:
        alone = label.preview_png()
    except velnor.PreviewUnavailable as unavailable:
        pytest.skip(f"the preview library is not built: {unavailable}")
    # The job the binding hands over is the label as the library writes it.
    assert alone == _preview.render_png(b"N\r\nq200\r\nQ100,24\r\nX0,0,4,199,99\r\nW1,1\r\n")[0]
    out = workdir / "open.prn"
    with velnor.Printer(f"file:{out}") as printer:
        assert label.preview_png() == alone
        printer.print(velnor.Label().text(0, 0, "after"))
    assert out.read_bytes() == b'N\r\nT0,0,0,3,1,1,N,"after"\r\nW1,1\r\n'
    image = label.preview()
    if isinstance(image, bytes):
        assert image == alone
    else:
        assert image.size == (200, 100)
        black, white = image.getpixel((0, 0)), image.getpixel((100, 50))
        assert black != white and image.getpixel((197, 97)) == black
