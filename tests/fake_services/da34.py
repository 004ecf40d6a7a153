"""The import path of FakeDA34Service, which process.py defines with the other launchers."""

from .process import FakeDA34Service

__all__ = ["FakeDA34Service"]
