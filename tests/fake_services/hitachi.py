"""The import path of FakeHitachi, which process.py defines with the other launchers."""

from .process import FakeHitachi

__all__ = ["FakeHitachi"]
