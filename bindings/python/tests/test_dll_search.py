"""The DLL search on Windows, seen from Linux: the folders handed to os.add_dll_directory."""

import os

from velnor import _dll_search


def test_windows_searches_the_package_then_each_existing_path_folder_once(monkeypatch, tmp_path):
    package = os.path.dirname(os.path.abspath(_dll_search.__file__))
    first, second = tmp_path / "first", tmp_path / "second"
    first.mkdir()
    second.mkdir()
    path = os.pathsep.join([str(first), "", str(tmp_path / "missing"), package, str(second),
                            str(first)])
    added = []
    monkeypatch.setattr(_dll_search.sys, "platform", "win32")
    monkeypatch.setattr(_dll_search.os, "add_dll_directory", added.append, raising=False)
    monkeypatch.setattr(_dll_search, "_searched", False)
    monkeypatch.setattr(_dll_search, "_added", [])
    monkeypatch.setenv("PATH", path)
    _dll_search.search_dll_directories()
    _dll_search.search_dll_directories()
    assert added == [package, str(first), str(second)]


def test_other_systems_leave_the_search_alone(monkeypatch):
    added = []
    monkeypatch.setattr(_dll_search.os, "add_dll_directory", added.append, raising=False)
    monkeypatch.setattr(_dll_search, "_searched", False)
    _dll_search.search_dll_directories()
    assert added == []
