"""The import path of FakeEngine, which process.py defines with the other launchers."""

from .process import FakeEngine

__all__ = ["FakeEngine"]
