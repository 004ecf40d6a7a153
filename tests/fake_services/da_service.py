"""The import path of FakeDA, which process.py defines with the other launchers."""

from .process import FakeDA

__all__ = ["FakeDA"]
