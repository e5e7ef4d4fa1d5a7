"""The preview library (libvelnor-preview): a virtual printer that draws labels from bytes."""

from __future__ import annotations

import ctypes
import os
import sys
from typing import Optional

from ._dll_search import search_dll_directories
from ._preview_api import FUNCTIONS

_preview: Optional[ctypes.CDLL] = None


class PreviewUnavailable(OSError):
    """The preview library is not built or cannot be loaded."""


def _candidates() -> list:
    path = os.environ.get("VELNOR_PREVIEW_LIBRARY")
    if path:
        return [path]
    names = (["velnor-preview.dll", "libvelnor-preview.dll"] if sys.platform == "win32" else
             ["libvelnor-preview.so.1", "libvelnor-preview.so"])
    found = []
    # Beside the driver library first: the two are built and installed together.
    from ._library import library_path
    try:
        directory = os.path.dirname(library_path() or "")
    except OSError:
        directory = ""
    if directory:
        found += [os.path.join(directory, name) for name in names]
        # A build tree keeps it in its own folder beside the driver library's.
        found += [os.path.join(directory, "preview", name) for name in names]
    return found + names


def preview_library() -> ctypes.CDLL:
    global _preview
    if _preview is not None:
        return _preview
    search_dll_directories()
    errors = []
    for candidate in _candidates():
        try:
            loaded = ctypes.CDLL(candidate)
            break
        except OSError as error:
            errors.append(f"{candidate}: {error}")
    else:
        raise PreviewUnavailable("cannot load the preview library (set VELNOR_PREVIEW_LIBRARY "
                                 "to its path): " + "; ".join(errors))
    for name, (restype, argtypes) in FUNCTIONS.items():
        function = getattr(loaded, name)
        function.restype = restype
        function.argtypes = argtypes
    _preview = loaded
    return loaded


def render_png(job: bytes, dpi: int = 203, width: int = 0) -> list:
    """Feeds one job to a fresh virtual printer; the PNG bytes of every label it printed."""
    lib = preview_library()
    printer = lib.vlnp_create(dpi, width)
    if not printer:
        raise ValueError(f"the preview cannot make a printer of {dpi} dpi, width {width}")
    try:
        if lib.vlnp_feed(printer, job, len(job)) != 0 or lib.vlnp_end_job(printer) != 0:
            raise MemoryError("the preview could not take the job")
        images = []
        for index in range(lib.vlnp_label_count(printer)):
            data = ctypes.POINTER(ctypes.c_ubyte)()
            size = ctypes.c_size_t()
            if lib.vlnp_label_png(printer, index, ctypes.byref(data), ctypes.byref(size)) != 0:
                raise MemoryError("the preview could not encode the label")
            try:
                images.append(ctypes.string_at(data, size.value))
            finally:
                lib.vlnp_free(data)
        return images
    finally:
        lib.vlnp_destroy(printer)
