"""Starts the stand-in ABS and NEC services in their own process (the clients
hold the interpreter lock while they wait, so the server cannot run in this
one)."""

import json
import os
import subprocess
import sys
import urllib.request

_SCRIPT = os.path.join(os.path.dirname(__file__), "annealer_services.py")


class FakeAnnealers:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, _SCRIPT], stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())
        self.url = f"http://127.0.0.1:{self.port}"

    def _call(self, method, path, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        request = urllib.request.Request(f"{self.url}{path}", data=data, method=method)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.loads(reply.read())

    def set(self, **replies):
        """Sets the replies (see annealer_services.py) and forgets the recorded
        requests; unnamed replies return to their defaults."""
        self._call("POST", "/_control", replies)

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
