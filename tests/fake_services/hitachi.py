"""Starts the fake Hitachi service in its own process."""

import json
import os

from .process import ServiceProcess

_SCRIPT = os.path.join(os.path.dirname(__file__), "hitachi_service.py")


class FakeHitachi(ServiceProcess):
    def __init__(self):
        super().__init__(_SCRIPT, "/api/v2", call_timeout=30)

    def set(self, **replies):
        """Sets the replies (probe_status, probe_body, solve_status, solve_body,
        solve_mode, execution_time), the others back to their defaults, and
        forgets the recorded requests."""
        self._call("POST", "/_control", replies)

    def problems(self):
        """The parsed bodies of the solve requests (reachability requests left out)."""
        return [json.loads(r["body"]) for r in self.requests() if r["body"]]
