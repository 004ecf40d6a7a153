"""Starts the fake Digital Annealer V3/V4 job service in its own process (the
clients hold the interpreter lock while they wait)."""

import json
import os
import subprocess
import sys
import urllib.request

_SCRIPT = os.path.join(os.path.dirname(__file__), "da34_service.py")


class FakeDA34Service:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, _SCRIPT], stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())
        self.url = f"http://127.0.0.1:{self.port}/da"

    def _call(self, method, path, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.loads(reply.read())

    def set(self, **settings):
        """Sets the replies (unnamed ones return to their defaults) and forgets
        the recorded requests and jobs."""
        self._call("POST", "/_control", settings)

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
