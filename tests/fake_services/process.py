"""The fake services, each running in its own process (the clients hold the
interpreter lock while they wait, so a server in the test process could not
answer), and the pytest fixture that starts one for a test module.

A service script prints its port on its first line and serves 127.0.0.1 only;
`/_control` sets its replies, `/_requests` lists what it received and `/_quit`
ends it (server.py holds that part for the scripts here)."""

import base64
import json
import os
import subprocess
import sys
import urllib.request

_HERE = os.path.dirname(os.path.abspath(__file__))


class ServiceProcess:
    """A running service script. Subclasses name their script, the path under
    which the client finds the service, and how long a control call may take."""

    script = None
    url_path = ""
    call_timeout = 10

    def __init__(self, script=None, url_path=None, call_timeout=None):
        if script is None:
            script = os.path.join(_HERE, self.script)
        if url_path is not None:
            self.url_path = url_path
        if call_timeout is not None:
            self.call_timeout = call_timeout
        self.process = subprocess.Popen([sys.executable, script], stdout=subprocess.PIPE,
                                        text=True)
        line = self.process.stdout.readline()
        try:
            self.port = int(line)
        except ValueError:
            self._end()
            raise RuntimeError(f"{os.path.basename(script)} did not start") from None
        self.url = f"http://127.0.0.1:{self.port}{self.url_path}"

    def _call(self, method, path, payload=None):
        data = None if payload is None else json.dumps(payload).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                         method=method)
        with urllib.request.urlopen(request, timeout=self.call_timeout) as reply:
            return json.loads(reply.read())

    def set(self, **settings):
        """Sets the replies (the keys the service script lists; unnamed ones
        return to their defaults) and forgets the recorded requests and jobs."""
        self._call("POST", "/_control", settings)

    def requests(self):
        return self._call("GET", "/_requests")

    def stop(self):
        try:
            self._call("POST", "/_quit", {})
        except OSError:
            pass
        self._end()

    def _end(self):
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=5)
        self.process.stdout.close()


# The launchers: one row a service script.

class FakeAnnealers(ServiceProcess):
    """ABS and NEC (annealer_services.py)."""
    script = "annealer_services.py"


class FakeDA(ServiceProcess):
    """Digital Annealer V1/V2 (fujitsu_da.py)."""
    script, url_path = "fujitsu_da.py", "/da"


class FakeDA34Service(ServiceProcess):
    """Digital Annealer V3/V4 (da34_service.py)."""
    script, url_path = "da34_service.py", "/da"


class FakeEngine(ServiceProcess):
    """The annealing engine (volmora_engine.py)."""
    script, url_path = "volmora_engine.py", "/v1"


class FakeHitachi(ServiceProcess):
    """Hitachi CMOS annealing (hitachi_service.py); its annealing mode takes a while."""
    script, url_path, call_timeout = "hitachi_service.py", "/api/v2", 30

    def problems(self):
        """The parsed bodies of the solve requests (reachability requests left out)."""
        return [json.loads(r["body"]) for r in self.requests() if r["body"]]


class FakeToshiba(ServiceProcess):
    """SBM and SQBM+ (toshiba_service.py), which receive files."""
    script, url_path = "toshiba_service.py", "/sbm"

    def requests(self):
        """The recorded requests, bodies decoded to bytes."""
        out = super().requests()
        for r in out:
            r["body"] = base64.b64decode(r["body"])
        return out

    def solves(self):
        return [r for r in self.requests() if r["method"] == "POST"]


def service_fixture(launcher, scope="module"):
    """A pytest fixture that starts `launcher()` once per `scope` and stops it
    afterwards; assign it to the fixture's name in the test module."""
    import pytest

    @pytest.fixture(scope=scope)
    def fixture():
        service = launcher()
        try:
            yield service
        finally:
            service.stop()

    return fixture
