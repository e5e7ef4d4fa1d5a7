"""Loads libvelnor and declares its functions from the generated table."""

from __future__ import annotations

import ctypes
import os
import sys
from typing import Optional

from . import _api
from ._dll_search import search_dll_directories

# ctypes types of the argument kinds. Raw bytes go as a pointer to a bytes object's buffer.
_KINDS = {
    "int": ctypes.c_int,
    "unsigned": ctypes.c_uint,
    "char": ctypes.c_char,
    "string": ctypes.c_char_p,
    "bytes": ctypes.c_char_p,
}

_library: Optional[ctypes.CDLL] = None


def _candidates() -> list:
    path = os.environ.get("VELNOR_LIBRARY")
    if path:
        return [path]
    if sys.platform == "win32":
        return ["velnor.dll"]
    if sys.platform == "darwin":
        return ["libvelnor.2.dylib", "libvelnor.dylib"]
    return ["libvelnor.so.2", "libvelnor.so"]


def library() -> ctypes.CDLL:
    """The loaded library with every function declared; loaded on first use."""
    global _library
    if _library is not None:
        return _library
    # 32-bit Windows exports the functions as __stdcall; WinDLL is the same as CDLL on x64.
    loader = ctypes.WinDLL if sys.platform == "win32" else ctypes.CDLL  # type: ignore[attr-defined]
    search_dll_directories()
    errors = []
    for candidate in _candidates():
        try:
            loaded = loader(candidate)
            break
        except OSError as error:
            errors.append(f"{candidate}: {error}")
    else:
        raise OSError("cannot load the velnor library (set VELNOR_LIBRARY to its path): " +
                      "; ".join(errors))
    for name, result, kinds in _api.FUNCTIONS:
        function = getattr(loaded, name)
        function.argtypes = [_KINDS[kind] for kind in kinds]
        function.restype = None if result == "none" else ctypes.c_int
    _library = loaded
    return loaded


def library_path() -> Optional[str]:
    """The file the library was loaded from, where the platform tells it."""
    loaded = library()
    if sys.platform.startswith("linux"):
        address = ctypes.cast(loaded.GetErrState, ctypes.c_void_p).value
        info = _DlInfo()
        if _dladdr(address, ctypes.byref(info)) and info.dli_fname:
            return os.fsdecode(info.dli_fname)
    return getattr(loaded, "_name", None)


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def _dladdr(address, info) -> int:
    dladdr = ctypes.CDLL(None).dladdr
    dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
    dladdr.restype = ctypes.c_int
    return dladdr(address, info)
