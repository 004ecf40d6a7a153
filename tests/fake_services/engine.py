"""Starts the fake annealing engine in its own process (the client holds the
interpreter lock while it waits, so the server cannot run in this one)."""

import json
import os
import subprocess
import sys
import urllib.request

_SCRIPT = os.path.join(os.path.dirname(__file__), "volmora_engine.py")


class FakeEngine:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, _SCRIPT], stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())
        self.url = f"http://127.0.0.1:{self.port}/v1"

    def _call(self, method, path, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.loads(reply.read())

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

    def requests(self):
        return self._call("GET", "/_requests")

    def stop(self):
        try:
            self._call("POST", "/_quit", {})
        except OSError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=5)
        self.process.stdout.close()
