"""The import path of FakeToshiba, which process.py defines with the other launchers."""

from .process import FakeToshiba

__all__ = ["FakeToshiba"]
