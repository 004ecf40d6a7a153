"""Starts the fake Digital Annealer V3/V4 job service in its own process."""

import os

from .process import ServiceProcess

_SCRIPT = os.path.join(os.path.dirname(__file__), "da34_service.py")


class FakeDA34Service(ServiceProcess):
    def __init__(self):
        super().__init__(_SCRIPT, "/da")

    def set(self, **settings):
        """Sets the replies (unnamed ones return to their defaults) and forgets
        the recorded requests and jobs."""
        self._call("POST", "/_control", settings)
