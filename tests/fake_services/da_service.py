"""Starts the fake Digital Annealer service in its own process."""

import os

from .process import ServiceProcess

_SCRIPT = os.path.join(os.path.dirname(__file__), "fujitsu_da.py")


class FakeDA(ServiceProcess):
    def __init__(self):
        super().__init__(_SCRIPT, "/da")

    def set(self, **settings):
        """Sets the behaviour (solve_status, solve_body, running_polls, limit,
        request_limits); forgets jobs and recorded requests."""
        self._call("POST", "/_control", settings)
