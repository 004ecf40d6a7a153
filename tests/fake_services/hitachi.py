"""Starts the fake Hitachi service in its own process (the client holds the
interpreter lock while it waits, so the server cannot run in this one)."""

import json
import os
import subprocess
import sys
import urllib.request

_SCRIPT = os.path.join(os.path.dirname(__file__), "hitachi_service.py")


class FakeHitachi:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, _SCRIPT], stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())
        self.url = f"http://127.0.0.1:{self.port}/api/v2"

    def _call(self, method, path, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method)
        with urllib.request.urlopen(request, timeout=30) as reply:
            return json.loads(reply.read())

    def set(self, **replies):
        """Sets the replies (probe_status, probe_body, solve_status, solve_body,
        solve_mode, execution_time), the others back to their defaults, and
        forgets the recorded requests."""
        self._call("POST", "/_control", replies)

    def requests(self):
        return self._call("GET", "/_requests")

    def problems(self):
        """The parsed bodies of the solve requests (reachability requests left out)."""
        return [json.loads(r["body"]) for r in self.requests() if r["body"]]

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
