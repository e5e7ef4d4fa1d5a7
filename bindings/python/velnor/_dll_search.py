"""Where Windows looks for velnor.dll and velnor-preview.dll.

Since Python 3.8 a DLL loaded by name is looked for beside python.exe, in the system folders
and in the folders given to os.add_dll_directory, but not on PATH: the folder of this package
and the folders on PATH are added, in that order, before the first load.
"""

from __future__ import annotations

import os
import sys

_added: list = []
_searched = False


def search_dll_directories() -> None:
    """Adds this package's folder, then each folder on PATH, to the DLL search, once; does
    nothing off Windows."""
    global _searched
    if _searched or sys.platform != "win32" or not hasattr(os, "add_dll_directory"):
        return
    _searched = True
    folders = [os.path.dirname(os.path.abspath(__file__))]
    folders += [folder for folder in os.environ.get("PATH", "").split(os.pathsep) if folder]
    seen = set()
    for folder in folders:
        key = os.path.normcase(os.path.abspath(folder))
        if key in seen or not os.path.isdir(folder):
            continue
        seen.add(key)
        try:
            # The handle keeps the folder in the search while it lives.
            _added.append(os.add_dll_directory(folder))
        except OSError:
            pass
