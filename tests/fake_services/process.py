"""A fake service running in its own process (the clients hold the interpreter
lock while they wait, so a server in the test process could not answer).

The service script prints its port on its first line and serves 127.0.0.1 only;
`/_control` sets its replies, `/_requests` lists what it received and `/_quit`
ends it."""

import json
import subprocess
import sys
import urllib.request


class ServiceProcess:
    def __init__(self, script, url_path="", call_timeout=10):
        self.process = subprocess.Popen([sys.executable, script], stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())
        self.url = f"http://127.0.0.1:{self.port}{url_path}"
        self._call_timeout = call_timeout

    def _call(self, method, path, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method)
        with urllib.request.urlopen(request, timeout=self._call_timeout) as reply:
            return json.loads(reply.read())

    def set(self, **settings):
        """Sets the replies (unnamed ones return to their defaults) and forgets
        the recorded requests."""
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
