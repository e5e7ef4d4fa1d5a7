"""Python bindings of the velnor label printer driver library.

    import velnor
    label = velnor.Label()
    label.text(50, 40, "Hello", font=3)
    with velnor.Printer("socket://192.0.2.10") as printer:
        printer.print(label)

A Label records what it holds; Printer.print sends it through the library as one job.
Positions and sizes are dots of the printer (203 or 300 a inch); see docs/reference.md.
"""

from __future__ import annotations

import os
import sys
import tempfile
from typing import Any, List, Optional, Tuple, Union

from . import _api
from ._api import *  # noqa: F401,F403  the VLN_E_ constants
from ._library import library
from ._preview import PreviewUnavailable

__all__ = ["Error", "Label", "Printer", "PreviewUnavailable", "code_name", "code_message",
           "library"]
__version__ = _api.VERSION

_RESULTS = {name: result for name, result, _ in _api.FUNCTIONS}
_SPOOL_FILE = "velnortemp.prn"


def _row(function: str, code: int) -> Optional[tuple]:
    rows = [row for row in _api.CODES if row[0] == code]
    for row in rows:
        if function in row[3]:
            return row
    return rows[0] if rows else None


def code_name(function: str, code: int) -> Optional[str]:
    """The name of code as function returns it (VLN_E_...), or None for an unknown code."""
    row = _row(function, code)
    return row[1] if row else None


def code_message(function: str, code: int) -> Optional[str]:
    """The one-line message of code as function returns it, or None for an unknown code."""
    row = _row(function, code)
    return row[2] if row else None


# The library's messages for the submission codes speak of the spooler, as a CUPS queue (and
# Windows) has one; a file, device or socket:// printer is reached directly, so what failed is
# that printer.
_DIRECT_PRINTER_MESSAGES = {
    -2894: "the printer did not take the end of the document (a socket:// printer: not every "
           "byte by the deadline)",
    -2895: "the printer stopped taking the bytes (the document was aborted)",
    -2896: "the printer cannot be reached or opened to start the document",
}


def _is_direct_printer(printer: str) -> bool:
    return sys.platform != "win32" and printer.startswith(("file:", "socket://", "/"))


class Error(Exception):
    """A library function failed: function, code, name (VLN_E_...) and message; printer is the
    printer's name when opening or submitting to it failed, else None."""

    def __init__(self, function: str, code: int, printer: Optional[str] = None):
        self.function = function
        self.code = code
        self.printer = printer
        self.name = code_name(function, code) or "unknown code"
        message = None
        if printer is not None and _is_direct_printer(printer):
            message = _DIRECT_PRINTER_MESSAGES.get(code)
        self.message = message or code_message(function, code) or "no message"
        where = f" on printer {printer}" if printer is not None else ""
        super().__init__(f"{function} failed{where}: {code} {self.name}: {self.message}")


def _call(function: str, *arguments: Any, printer: Optional[str] = None) -> int:
    result = getattr(library(), function)(*arguments)
    kind = _RESULTS[function]
    if kind == "code" and result != 0:
        raise Error(function, result, printer)
    return result


_ROTATIONS = {0: 0, 90: 1, 180: 2, 270: 3}


def _rotation(degrees: int) -> int:
    if degrees not in _ROTATIONS:
        raise ValueError(f"rotation must be 0, 90, 180 or 270 degrees, not {degrees!r}")
    return _ROTATIONS[degrees]


def _character(value: str, what: str) -> bytes:
    if not isinstance(value, str) or len(value) != 1:
        raise ValueError(f"{what} must be one character, not {value!r}")
    return value.encode("ascii")


class Label:
    """The elements of one label, in order. Each method returns the label, for chaining.

    Text is encoded with encoding (Latin-1 unless told otherwise); a character the encoding
    cannot hold raises UnicodeEncodeError (a ValueError) at once. The library checks the rest
    when the label is printed and raises Error there.
    """

    def __init__(self, encoding: str = "latin-1"):
        self.encoding = encoding
        self._calls: List[Tuple[str, tuple]] = []

    def _add(self, function: str, *arguments: Any) -> "Label":
        self._calls.append((function, arguments))
        return self

    def _text(self, text: str) -> bytes:
        if not isinstance(text, str):
            raise TypeError(f"text must be str, not {type(text).__name__}")
        return text.encode(self.encoding)

    # ---- Geometry and settings --------------------------------------------------------------

    def size(self, width: int, height: int, gap: int = 24) -> "Label":
        """Label width and height in dots, and the gap between labels (16 to 240 dots)."""
        self._add("VLN_SetLabelWidth", width)
        return self._add("VLN_SetLabelHeight", height, gap)

    def origin(self, x: int, y: int) -> "Label":
        return self._add("VLN_SetCoordinateOrigin", x, y)

    def speed(self, speed: int) -> "Label":
        return self._add("VLN_SetPrintSpeed", speed)

    def darkness(self, darkness: int) -> "Label":
        return self._add("VLN_SetDarkness", darkness)

    def direction(self, direction: str) -> "Label":
        """"T" prints from the top, "B" turns the printed image 180 degrees."""
        return self._add("VLN_SetDirection", _character(direction, "direction"))

    # ---- Elements ---------------------------------------------------------------------------

    def text(self, x: int, y: int, text: str, font: Union[int, str] = 3, rotation: int = 0,
             horizontal: int = 1, vertical: int = 1, reverse: bool = False) -> "Label":
        """Text in a resident font 1 to 5, or a soft font letter "A".."Z" or "a"."""
        if isinstance(font, int) and not isinstance(font, bool):
            if not 1 <= font <= 5:
                raise ValueError(f"a resident font is 1 to 5, not {font}")
            font_byte = bytes([font])
        else:
            font_byte = _character(font, "font")
        return self._add("VLN_DrawText", x, y, _rotation(rotation), font_byte, horizontal,
                         vertical, b"R" if reverse else b"N", self._text(text))

    def barcode(self, x: int, y: int, data: str, type: str = "1", height: int = 50,
                narrow: int = 2, wide: int = 4, readable: bool = True,
                rotation: int = 0) -> "Label":
        """A barcode; type is the printer's type code ("1" Code 128, "3" Code 39, ...)."""
        if not isinstance(type, str):
            raise TypeError("type is the printer's barcode type code as str, e.g. \"1\"")
        return self._add("VLN_DrawBarcode", x, y, _rotation(rotation), type.encode("ascii"),
                         narrow, wide, height, b"B" if readable else b"N", self._text(data))

    def pdf417(self, x: int, y: int, data: str, width: int = 400, height: int = 200,
               level: int = 0, compression: bool = False, module_width: int = 2,
               module_height: int = 4, rows: int = 0, columns: int = 0,
               truncated: bool = False, rotation: int = 0) -> "Label":
        return self._add("VLN_DrawBar2D_Pdf417", x, y, width, height, level, int(compression),
                         module_width, module_height, rows, columns, int(truncated),
                         _rotation(rotation), self._text(data))

    def bar(self, x: int, y: int, width: int, height: int) -> "Label":
        """A black bar, drawn exclusive-or over what is there."""
        return self._add("VLN_DrawLineXor", x, y, width, height)

    def white_bar(self, x: int, y: int, width: int, height: int) -> "Label":
        return self._add("VLN_DrawWhiteLine", x, y, width, height)

    def diagonal(self, x: int, y: int, end_x: int, end_y: int, thickness: int = 1) -> "Label":
        return self._add("VLN_DrawDiagonal", x, y, thickness, end_x, end_y)

    def box(self, x: int, y: int, end_x: int, end_y: int, thickness: int = 1) -> "Label":
        return self._add("VLN_DrawRectangle", x, y, thickness, end_x, end_y)

    def bitmap(self, x: int, y: int, width_bytes: int, data: bytes) -> "Label":
        """Rows of width_bytes bytes, most significant bit leftmost, a 0 bit black."""
        if width_bytes <= 0 or len(data) % width_bytes:
            raise ValueError("data must be whole rows of width_bytes bytes")
        return self._add("VLN_DrawBinGraphics", x, y, width_bytes, len(data) // width_bytes,
                         bytes(data))

    def store_graphic(self, name: str, path: Union[str, os.PathLike]) -> "Label":
        """Downloads the PCX file at path into the printer under name."""
        return self._add("VLN_PcxGraphicsDownload", self._text(name), os.fsencode(path))

    def graphic(self, x: int, y: int, name: str) -> "Label":
        """Places the stored graphic name."""
        return self._add("VLN_DrawPcxGraphics", x, y, self._text(name))

    def truetype(self, x: int, y: int, text: str, face: str = "DejaVu Sans", height: int = 32,
                 width: int = 0, rotation: int = 0, weight: int = 400, italic: bool = False,
                 underline: bool = False, strikeout: bool = False,
                 graphic_name: str = "TT") -> "Label":
        """Text in a TrueType font, drawn by the library as an image (rotation counter-clockwise).

        The text is UTF-8 on Linux, the ANSI code page on Windows, whatever the label's encoding.
        """
        orientation = {0: 1, 90: 2, 180: 3, 270: 4}[_rotation(rotation) * 90]
        encoding = "mbcs" if os.name == "nt" else "utf-8"
        return self._add("VLN_DrawTextTrueTypeW", x, y, height, width, face.encode(encoding),
                         orientation, weight, int(italic), int(underline), int(strikeout),
                         self._text(graphic_name), text.encode(encoding))

    def print_pcx(self, x: int, y: int, path: Union[str, os.PathLike]) -> "Label":
        """Stores the PCX file at path (named by its last 15 bytes) and places it."""
        return self._add("VLN_PrintPCX", x, y, os.fsencode(path))

    def delete_graphic(self, name: str) -> "Label":
        """Deletes the stored graphic name ("*" all of them)."""
        return self._add("VLN_PcxGraphicsDel", self._text(name))

    # ---- Forms, counters and variables --------------------------------------------------------

    def store_form(self, name: str, form: "Label") -> "Label":
        """Stores the elements of form in the printer under name, to recall with recall_form."""
        self._add("VLN_FormDownload", self._text(name))
        self._calls.extend(form._calls)
        return self._add("VLN_FormEnd")

    def recall_form(self, name: str) -> "Label":
        return self._add("VLN_ExecForm", self._text(name))

    def delete_form(self, name: str) -> "Label":
        return self._add("VLN_FormDel", self._text(name))

    def counter(self, number: int, digits: int, step: str = "+1", prompt: str = "",
                justification: str = "L") -> "Label":
        """Counter number (0 to 9), of at most digits digits, advancing by step each label."""
        return self._add("VLN_DefineCounter", number, digits,
                         _character(justification, "justification"), self._text(step),
                         self._text(prompt))

    def variable(self, number: int, length: int, prompt: str = "",
                 justification: str = "N") -> "Label":
        """Variable number (0 to 99) of length characters, filled in when a form is recalled."""
        return self._add("VLN_DefineVariable", number, length,
                         _character(justification, "justification"), self._text(prompt))

    def cut(self, every: int = 1) -> "Label":
        """Cuts after every `every` labels (1 to 999)."""
        return self._add("VLN_CutPage", every)

    def raw(self, data: bytes) -> "Label":
        """Bytes of the printer's command language, appended unchanged (at most 10240)."""
        return self._add("Pulse", bytes(data), len(data), 0)

    # ---- Output -----------------------------------------------------------------------------

    def _spool(self) -> None:
        _call("VLN_ClearBuffer")
        for function, arguments in self._calls:
            _call(function, *arguments)

    def preview(self, dpi: int = 203, width: int = 0) -> Any:
        """The label as the printer would print it: a Pillow image when Pillow is installed,
        else PNG bytes. Needs the preview library; prints nothing. With a Printer open the
        label is spooled on it and read back from the spool file (which then starts anew);
        otherwise it is printed to a file printer of a temporary directory.
        """
        png = self.preview_png(dpi, width)
        try:
            import io
            from PIL import Image
        except ImportError:
            return png
        return Image.open(io.BytesIO(png))

    def preview_png(self, dpi: int = 203, width: int = 0) -> bytes:
        """The label's preview as PNG bytes (one-bit grey), whether or not Pillow is installed."""
        from ._preview import render_png
        images = render_png(self._job(), dpi, width)
        if not images:
            raise ValueError("the preview printed no label")
        return images[0]

    def _job(self) -> bytes:
        """The bytes of the label as the library writes them, ended by a print command."""
        if not Printer._is_open:
            # A file printer of its own: the job is what reaches it.
            with tempfile.TemporaryDirectory() as directory:
                path = os.path.join(directory, "preview.prn")
                _call("OpenPort", f"file:{path}".encode())
                try:
                    self._spool()
                    _call("VLN_PrintLabel", 1, 1)
                finally:
                    library().ClosePort()
                with open(path, "rb") as job:
                    return job.read()
        # On the open printer nothing may be submitted: "WA" prints like "W" but submits
        # nothing, so the spool file holds the whole job; the next label starts it anew.
        self._spool()
        try:
            _call("VLN_PrintLabelAuto", 1, 1)
            spool_directory = os.environ.get("VELNOR_SPOOL_DIR") or os.getcwd()
            with open(os.path.join(spool_directory, _SPOOL_FILE), "rb") as spool:
                return spool.read()
        finally:
            _call("VLN_ClearBuffer")


class Printer:
    """The open printer. The library serves one printer at a time: open one at a time.

    name: a CUPS queue, "file:PATH", "socket://HOST[:PORT]" or a device path on Linux; an
    installed printer's name on Windows.
    """

    _is_open = False

    def __init__(self, name: str):
        if Printer._is_open:
            raise RuntimeError("the library serves one printer at a time; close the other first")
        _call("OpenPort", name.encode(), printer=name)
        self.name = name
        Printer._is_open = True

    def close(self) -> None:
        if Printer._is_open:
            library().ClosePort()
            Printer._is_open = False

    def __enter__(self) -> "Printer":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.close()

    def print(self, label: Label, copies: int = 1, number: int = 1) -> None:
        """Prints number labels, each copies times, as one job."""
        if not Printer._is_open:
            raise RuntimeError("the printer is closed")
        # The library submits the label even when it refuses these, so they are checked here.
        for what, value in (("number", number), ("copies", copies)):
            if not 1 <= value <= 65535:
                raise ValueError(f"{what} must be 1 to 65535, not {value}")
        label._spool()
        _call("VLN_PrintLabel", number, copies, printer=self.name)

    def send(self, data: bytes) -> None:
        """Sends bytes of the printer's command language as a job of their own."""
        _call("VLN_ClearBuffer", printer=self.name)
        _call("Pulse", bytes(data), len(data), 0, printer=self.name)
        _call("VLN_WritePrinter", printer=self.name)
