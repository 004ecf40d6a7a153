"""The import path of FakeAnnealers, which process.py defines with the other launchers."""

from .process import FakeAnnealers

__all__ = ["FakeAnnealers"]
