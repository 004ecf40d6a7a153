"""Starts the fake SBM/SQBM+ service in its own process (the clients hold the
interpreter lock while they wait, so the server cannot run in this one)."""

import base64
import json
import os
import subprocess
import sys
import urllib.request

_SCRIPT = os.path.join(os.path.dirname(__file__), "toshiba_service.py")


class FakeToshiba:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, _SCRIPT], stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())
        self.url = f"http://127.0.0.1:{self.port}/sbm"

    def _call(self, method, path, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.loads(reply.read())

    def set(self, **replies):
        """Sets the replies (health_status, solve_status, solve_body, solve_mode,
        others) and forgets the recorded requests; unnamed ones take defaults."""
        self._call("POST", "/_control", replies)

    def requests(self):
        """The recorded requests, bodies decoded to bytes."""
        out = self._call("GET", "/_requests")
        for r in out:
            r["body"] = base64.b64decode(r["body"])
        return out

    def solves(self):
        return [r for r in self.requests() if r["method"] == "POST"]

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
