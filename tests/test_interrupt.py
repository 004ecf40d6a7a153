"""Ctrl-C around the HTTP service clients: it ends a stalled health check, and
it keeps working for the rest of the session once a solve has waited for a
service. Each case runs in a child interpreter that the test signals: a
SIGINT that went astray must fail one test, not stop the run."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from fake_services.recording import RecordingService
from test_http import HEALTH_CHECK

STALL = 20


@pytest.fixture(scope="module")
def recording():
    service = RecordingService()
    yield service
    service.stop()


def interrupted_child(code, args, ready, after_signal=None):
    """Runs `code` in a child interpreter, sends it SIGINT once `ready(child)`
    is true (polled, bounded), then calls `after_signal` when given, and
    returns its stdout lines; fails the test when the child has not ended
    STALL + 10 seconds later."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(code), *args], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        for _ in range(1000):
            if ready(child):
                break
            time.sleep(0.01)
        child.send_signal(signal.SIGINT)
        if after_signal is not None:
            after_signal()
        out, err = child.communicate(timeout=STALL + 10)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail("SIGINT did not end the call")
    return out.splitlines(), err


# Solves with the client named by argv[1] at argv[2]: what ended the call, and
# whether it ended before the service's stall did.
PROBE_CHILD = f"""
import sys, time
from test_http import CLIENTS, problem
client = CLIENTS[sys.argv[1]](sys.argv[2])
start = time.monotonic()
try:
    client.solve(problem())
    print("returned")
except BaseException as e:
    print(type(e).__name__, e)
print(time.monotonic() - start < {STALL})
"""


# (client, the health check's method and path)
HEALTH_CHECKS = [(name, *check) for name, check in HEALTH_CHECK.items() if check]


@pytest.mark.parametrize("name, method, path", HEALTH_CHECKS)
def test_ctrl_c_ends_a_stalled_health_check(recording, name, method, path):
    # The check used to run outside the interruptible wait: Ctrl-C waited for
    # the service (up to read_timeout, a day by default).
    recording.set(mode="stall", methods=[method], stall=STALL)

    def probed(child):
        return any(r["path"] == path for r in recording.received())

    lines, err = interrupted_child(PROBE_CHILD, [name, recording.url], probed)
    assert lines == ["KeyboardInterrupt KeyboardInterrupt", "True"], err
    # Only the check was sent.
    assert [(r["method"], r["path"]) for r in recording.received()] == [(method, path)]


@pytest.mark.parametrize("name, method, path", HEALTH_CHECKS)
def test_ctrl_c_as_the_health_check_answers_sends_nothing_more(recording, name, method, path):
    # The wait looked at the flag once per 100 ms slice: a check answered in
    # the slice of the signal was taken as passed, the flag dropped, and the
    # paid request sent; Python never saw the Ctrl-C.
    recording.set(mode="hold", methods=[method], stall=STALL)

    def probed(child):
        return any(r["path"] == path for r in recording.received())

    lines, err = interrupted_child(PROBE_CHILD, [name, recording.url], probed,
                                   recording.release)
    assert lines == ["KeyboardInterrupt KeyboardInterrupt", "True"], err
    assert [(r["method"], r["path"]) for r in recording.received()] == [(method, path)]


# Reads the version of the client named by argv[1] at argv[2], as PROBE_CHILD.
VERSION_CHILD = PROBE_CHILD.replace("client.solve(problem())", "client.version")


@pytest.mark.parametrize("name, path", [
    ("VolmoraClient", "/health"),
    ("ToshibaClient", "/version"),
    ("ToshibaSQBM2Client", "/version"),
])
def test_ctrl_c_ends_a_stalled_version_probe(recording, name, path):
    # The version is asked of the service on the calling thread: Ctrl-C
    # waited for it (and the SBM clients read the interrupt as "unknown").
    recording.set(mode="stall", methods=["GET"], stall=STALL)

    def probed(child):
        return any(r["path"].endswith(path) for r in recording.received())

    lines, err = interrupted_child(VERSION_CHILD, [name, recording.url], probed)
    assert lines == ["KeyboardInterrupt KeyboardInterrupt", "True"], err


# Each ends blocked in a call that only a signal can end, after one solve.
BLOCKING = {
    "os.read": "r, w = os.pipe(); os.read(r, 1)",
    "socket.recv": "a, b = socket.socketpair(); a.recv(1)",
    "Event.wait": "threading.Event().wait()",
    "FIFO open": "open(fifo, 'rb')",
    "FIFO response dump": "client.write_response_data = fifo; client.solve(poly)",
}

AFTER_SOLVE_CHILD = """
import os, socket, sys, threading
import kestrin.client as kc
from kestrin import BinarySymbolGenerator
client = kc.VolmoraClient(url=sys.argv[1], token="t")
q = BinarySymbolGenerator().array(2)
poly = q[0] * q[1] - q[0]
client.solve(poly)
fifo = sys.argv[2]
os.mkfifo(fifo)
print("blocking", flush=True)
try:
{}
    print("returned", flush=True)
except KeyboardInterrupt:
    print("KeyboardInterrupt", flush=True)
"""


class AsleepInside:
    """Ready once the child has printed "blocking" and then been asleep for
    0.3 s: inside the blocking call."""

    def __init__(self):
        self.printed = False
        self.since = None

    def __call__(self, child):
        if not self.printed:
            assert child.stdout.readline() == "blocking\n"
            self.printed = True
        with open(f"/proc/{child.pid}/stat") as f:
            asleep = f.read().rsplit(")", 1)[1].split()[0] == "S"
        if not asleep:
            self.since = None
        elif self.since is None:
            self.since = time.monotonic()
        return self.since is not None and time.monotonic() - self.since > 0.3


@pytest.mark.parametrize("call", list(BLOCKING))
def test_ctrl_c_still_works_after_a_solve(recording, tmp_path, call):
    # Python's handler came back from the wait with SA_RESTART, so a call
    # blocked in the main thread restarted on SIGINT instead of raising.
    recording.set()
    code = AFTER_SOLVE_CHILD.format(textwrap.indent(BLOCKING[call], "    "))
    lines, err = interrupted_child(code, [recording.url, str(tmp_path / "fifo")],
                                   AsleepInside())
    assert lines == ["KeyboardInterrupt"], err
