"""Starts the stand-in ABS and NEC services in their own process."""

import os

from .process import ServiceProcess

_SCRIPT = os.path.join(os.path.dirname(__file__), "annealer_services.py")


class FakeAnnealers(ServiceProcess):
    def __init__(self):
        super().__init__(_SCRIPT, "")

    def set(self, **replies):
        """Sets the replies (see annealer_services.py) and forgets the recorded
        requests; unnamed replies return to their defaults."""
        self._call("POST", "/_control", replies)
