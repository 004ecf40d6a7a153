"""Starts the fake annealing engine in its own process."""

import os

from .process import ServiceProcess

_SCRIPT = os.path.join(os.path.dirname(__file__), "volmora_engine.py")


class FakeEngine(ServiceProcess):
    def __init__(self):
        super().__init__(_SCRIPT, "/v1")

    def set(self, **replies):
        """Sets the next replies (health_status, health_body, solve_status,
        solve_body, solve_delay) and forgets the recorded requests; unnamed
        replies return to their defaults."""
        state = {"health_status": 200, "health_body": '{"version":"1.0.0"}',
                 "solve_status": 200, "solve_body": "{}", "solve_delay": 0.0,
                 "solve_mode": "canned", "enumerate_limit": 1 << 16, "repeat": 1,
                 "omit_energies": False}
        state.update(replies)
        self._call("POST", "/_control", state)
