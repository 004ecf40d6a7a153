"""Ctrl-C around the HTTP service clients: at every moment of a solve it ends
the call with KeyboardInterrupt and sends nothing after it (a stalled health
check, a job slot being freed, the pause after the request limit, the model
being converted), a process that ignores SIGINT keeps ignoring it, and Ctrl-C
keeps working for the rest of the session once a solve has waited for a
service. Each case runs in a child interpreter that the test signals: a
SIGINT that went astray must fail one test, not stop the run."""

import json
import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

from fake_services.recording import RecordingService
from test_http import HEALTH_CHECK, JOB_CLIENTS

STALL = 20


@pytest.fixture(scope="module")
def recording():
    service = RecordingService()
    yield service
    service.stop()


def interrupted_child(code, args, ready, after_signal=None, preexec_fn=None):
    """Runs `code` in a child interpreter, sends it SIGINT once `ready(child)`
    is true (polled, bounded), then calls `after_signal` when given, and
    returns its stdout lines; fails the test when the child has not ended
    STALL + 10 seconds later."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.Popen([sys.executable, "-c", textwrap.dedent(code), *args], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             preexec_fn=preexec_fn)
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


class Seen:
    """Ready once the service has received a request that `wanted(request)`
    accepts; keeps what it had received then, and when."""

    def __init__(self, service, wanted):
        self.service = service
        self.wanted = wanted
        self.requests = None
        self.at = None

    def __call__(self, child):
        received = self.service.received()
        if not any(self.wanted(r) for r in received):
            return False
        self.requests = received
        self.at = time.monotonic()
        return True


def path_ends(method, path):
    return lambda r: r["method"] == method and r["path"].endswith(path)


def sent(requests):
    return [(r["method"], r["path"]) for r in requests]


# (client, the health check's method and path)
HEALTH_CHECKS = [(name, *check) for name, check in HEALTH_CHECK.items() if check]


@pytest.mark.parametrize("name, method, path", HEALTH_CHECKS)
def test_ctrl_c_ends_a_stalled_health_check(recording, name, method, path):
    # The check used to run outside the interruptible wait: Ctrl-C waited for
    # the service (up to read_timeout, a day by default).
    recording.set(mode="stall", methods=[method], stall=STALL)
    probed = Seen(recording, path_ends(method, path))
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
    probed = Seen(recording, path_ends(method, path))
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
    probed = Seen(recording, path_ends("GET", path))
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


# As PROBE_CHILD, with the moment the call ended (time.monotonic, the same
# clock in every process) as a third line.
TIMED_CHILD = PROBE_CHILD + "print(time.monotonic())\n"

LIMIT = json.dumps({"message": [{"message": "Exceed limit of number of request."}]})
FINISHED_JOB = json.dumps({"job_status_list": [
    {"job_id": "job-1", "job_status": "Done", "start_time": "2026-01-01 00:00:00"}]})
REFUSED_SUBMISSION = {"method": "POST", "path": "/async/qubo/solve", "status": 429, "body": LIMIT}
REFUSED_CHECK = {"method": "GET", "path": "/v1/healthcheck", "status": 429, "body": LIMIT}
# The job list that names a finished job, and that job's removal.
LISTED_JOBS = {"method": "GET", "path": "/async/jobs", "body": FINISHED_JOB}
REMOVED_JOB = {"method": "DELETE", "path": "/async/jobs/result/job-1", "body": "{}"}


def held(route):
    """`route`, its request held until released (or the service's stall)."""
    return {**route, "hold": True}


@pytest.mark.parametrize("name", JOB_CLIENTS)
def test_ctrl_c_while_a_job_slot_is_freed_ends_the_solve(recording, name):
    # The submission was refused for the request limit, and the client lists
    # the jobs to remove a finished one. The removal's failure handler caught
    # the interruption as any failure: RuntimeError "Failed to delete a job.".
    recording.set(stall=STALL, routes=[REFUSED_SUBMISSION, held(LISTED_JOBS)])
    listing = Seen(recording, path_ends("GET", "/async/jobs"))
    lines, err = interrupted_child(PROBE_CHILD, [name, recording.url], listing,
                                   recording.release)
    assert lines == ["KeyboardInterrupt KeyboardInterrupt", "True"], err
    # The job was not removed: nothing was sent after the signal.
    assert sent(recording.received()) == sent(listing.requests)


# (client, the service's own replies, the request after which the client
# pauses for a second before its next request)
PAUSES = [
    *[(name, [REFUSED_SUBMISSION, LISTED_JOBS, REMOVED_JOB],
       ("DELETE", "/async/jobs/result/job-1")) for name in JOB_CLIENTS],
    ("FujitsuDASolverClient",
     [{"method": "POST", "path": "/v1/qubo/solve", "status": 429, "body": LIMIT}],
     ("POST", "/v1/qubo/solve")),
    *[(name, [REFUSED_CHECK], ("GET", "/v1/healthcheck"))
      for name in ["FujitsuDASolverClient", *JOB_CLIENTS]],
]


@pytest.mark.parametrize("name, routes, before", PAUSES,
                         ids=[f"{p[0]}-{p[2][0]}" for p in PAUSES])
def test_ctrl_c_ends_the_pause_after_the_request_limit(recording, name, routes, before):
    # The pause slept on the calling thread: Ctrl-C surfaced only once it ended.
    recording.set(routes=routes)
    refused = Seen(recording, path_ends(*before))
    lines, err = interrupted_child(TIMED_CHILD, [name, recording.url], refused)
    assert lines[:2] == ["KeyboardInterrupt KeyboardInterrupt", "True"], err
    # Within the waits' slice, not when the second was over.
    assert float(lines[2]) - refused.at < 0.5, err
    assert sent(recording.received()) == sent(refused.requests)


def matrix_problem(n):
    """The start of a child: the client argv[1] at argv[2], an n-by-n upper
    triangle of ones (n * (n + 1) / 2 terms) as `matrix`, and `solve`, the
    client's own or, when argv[3] is "solver", that of a Solver over it."""
    return f"""
import sys
import numpy as np
import kestrin
from test_http import CLIENTS
client = CLIENTS[sys.argv[1]](sys.argv[2])
matrix = kestrin.BinaryMatrix(np.triu(np.ones(({n}, {n}))))
solve = kestrin.Solver(client).solve if sys.argv[3] == "solver" else client.solve
"""


# A problem of 8 million terms.
LARGE_PROBLEM = matrix_problem(4000)
# Solves LARGE_PROBLEM; prints "calling" just before the call.
LARGE_CHILD = LARGE_PROBLEM + """
print("calling", flush=True)
try:
    solve(matrix)
    print("returned")
except BaseException as e:
    print(type(e).__name__, e)
"""


class InsideTheCall:
    """Ready 0.04 s after the child printed "calling": converting the problem
    (a Volmora request takes 0.14 s, a DA3 one over a second on 15 fast
    cores), long before its first request."""

    def __init__(self):
        self.since = None

    def __call__(self, child):
        if self.since is None:
            assert child.stdout.readline() == "calling\n"
            self.since = time.monotonic()
        return time.monotonic() - self.since > 0.04


@pytest.mark.parametrize("name", ["VolmoraClient", "FujitsuDA3SolverClient"])
@pytest.mark.parametrize("way", ["client", "solver"])
def test_ctrl_c_while_the_request_is_prepared_sends_nothing(recording, name, way):
    # Python's own handler is in place until the first wait, and the call
    # holds the interpreter lock: the signal waited for the call to end while
    # the health check and the paid request were sent.
    recording.set()
    lines, err = interrupted_child(LARGE_CHILD, [name, recording.url, way], InsideTheCall())
    assert lines == ["KeyboardInterrupt KeyboardInterrupt"], err
    assert recording.received() == []


VOLMORA_REPLY = json.dumps({"spins": [[1, 0]], "energies": [-1.0],
                            "execution_time": {"annealing_time": 12.5}})
DA3_RESULT = json.dumps({"status": "Deleted", "qubo_solution": {
    "result_status": True, "progress": [],
    "solutions": [{"energy": -1.0, "frequency": 1, "configuration": {"0": True, "1": False}}],
    "timing": {"solve_time": "12", "total_elapsed_time": 15}}})

# Solves with argv[1] at argv[2], SIGINT ignored by the child itself when
# argv[3] says so; prints the outcome and whether SIGINT is still ignored.
IGNORING_CHILD = """
import signal, sys
from test_http import CLIENTS, problem
if sys.argv[3] == "ignores":
    signal.signal(signal.SIGINT, signal.SIG_IGN)
client = CLIENTS[sys.argv[1]](sys.argv[2])
try:
    result = client.solve(problem())
    print("returned", len(result))
except BaseException as e:
    print(type(e).__name__, e)
print(signal.getsignal(signal.SIGINT) is signal.SIG_IGN)
"""


def ignore_sigint():
    signal.signal(signal.SIGINT, signal.SIG_IGN)


# (client, its replies, the request held while SIGINT comes)
IGNORING = [
    ("VolmoraClient",
     [held({"method": "POST", "path": "/solve", "body": VOLMORA_REPLY})],
     ("POST", "/solve")),
    ("FujitsuDA3SolverClient",
     [{"method": "POST", "path": "/v3/async/qubo/solve", "body": '{"job_id": "job-1"}'},
      held({"method": "DELETE", "path": "/v3/async/jobs/result/job-1", "body": DA3_RESULT})],
     ("DELETE", "/v3/async/jobs/result/job-1")),
]


@pytest.mark.parametrize("name, routes, held", IGNORING, ids=[i[0] for i in IGNORING])
@pytest.mark.parametrize("how", ["inherits", "ignores"])
def test_a_process_that_ignores_sigint_is_not_interrupted(recording, name, routes, held, how):
    # A background job of a shell starts with SIGINT ignored, a pool worker
    # ignores it so that its parent handles Ctrl-C. The first wait installed
    # its handler over SIG_IGN: the solve ended in KeyboardInterrupt (and a
    # job client deleted its job).
    recording.set(stall=STALL, routes=routes)

    def release_later():
        # Past the waits' slice: a signal that reached a wait has ended it.
        time.sleep(0.3)
        recording.release()

    lines, err = interrupted_child(IGNORING_CHILD, [name, recording.url, how],
                                   Seen(recording, path_ends(*held)), release_later,
                                   preexec_fn=ignore_sigint if how == "inherits" else None)
    assert lines == ["returned 1", "True"], err


# Solves with argv[1] at argv[2], the request dump going to the FIFO argv[3].
DUMPING_CHILD = PROBE_CHILD.replace(
    "client.solve(problem())", "client.write_request_data = sys.argv[3]\n    client.solve(problem())")


def test_ctrl_c_while_the_request_dump_waits_for_its_reader(recording, tmp_path):
    # The signal ended the dump's open of a FIFO nobody read: RuntimeError
    # "Failed to write file", then a KeyboardInterrupt inside its handler.
    recording.set()
    fifo = str(tmp_path / "request")
    os.mkfifo(fifo)
    checked = Seen(recording, path_ends("GET", "/health"))

    def blocked(child):
        # Past the health check, and then long enough inside the dump's open.
        if not checked(child):
            return False
        time.sleep(0.3)
        return True

    lines, err = interrupted_child(DUMPING_CHILD, ["VolmoraClient", recording.url, fifo], blocked)
    assert lines == ["KeyboardInterrupt KeyboardInterrupt", "True"], err
    assert sent(recording.received()) == [("GET", "/health")]


# Solves a 2000-variable problem: what ended the call, and when (as
# TIMED_CHILD).
UPLOADING_CHILD = matrix_problem(2000) + """
import time
try:
    solve(matrix)
    print("returned")
except BaseException as e:
    print(type(e).__name__, e)
print(time.monotonic())
"""

# Bytes a second the service reads of a job: the 16 to 50 MB of a 2000-variable
# job take seconds, far more than the socket buffers hold.
UPLOAD_RATE = 4 << 20


def ended(service, request):
    """`request` (a Seen request) as the service has it once it stopped
    reading its body (bounded)."""
    for _ in range(500):
        now = [r for r in service.received()
               if (r["method"], r["path"]) == (request["method"], request["path"])][0]
        if now.get("ended"):
            return now
        time.sleep(0.02)
    pytest.fail("the service was still reading the request")


@pytest.mark.parametrize("name", JOB_CLIENTS)
def test_ctrl_c_cuts_the_upload_of_a_job_short(recording, name):
    # The job is submitted on the calling thread, where a pending SIGINT held
    # a request back only until its first byte was written: the whole body
    # followed, the service got the job, and KeyboardInterrupt came only after
    # its reply, the job left behind.
    recording.set(routes=[{"method": "POST", "path": "/async/qubo/solve",
                           "body": '{"job_id": "job-1"}', "read_rate": UPLOAD_RATE}])
    uploading = Seen(recording, lambda r: path_ends("POST", "/async/qubo/solve")(r)
                     and r["body_length"] >= 1 << 20)
    lines, err = interrupted_child(UPLOADING_CHILD, [name, recording.url, "client"], uploading)
    assert lines[0] == "KeyboardInterrupt KeyboardInterrupt", err
    assert float(lines[1]) - uploading.at < 0.5, err
    upload = ended(recording, uploading.requests[-1])
    assert upload["body_length"] < int(upload["headers"]["Content-Length"])
    assert sent(recording.received()) == sent(uploading.requests)


# (what waits for its reply, the service's replies, that request); the
# request is held, never answered while the test runs.
JOB_REQUESTS = [
    ("submission",
     [held({"method": "POST", "path": "/async/qubo/solve", "body": '{"job_id": "job-1"}'})],
     ("POST", "/async/qubo/solve")),
    ("job list", [REFUSED_SUBMISSION, held(LISTED_JOBS)], ("GET", "/async/jobs")),
    ("slot's delete", [REFUSED_SUBMISSION, LISTED_JOBS, held(REMOVED_JOB)],
     ("DELETE", "/async/jobs/result/job-1")),
    ("result poll",
     [{"method": "POST", "path": "/async/qubo/solve", "body": '{"job_id": "job-2"}'},
      held({"method": "DELETE", "path": "/async/jobs/result/job-2",
            "body": '{"status": "Running"}'})],
     ("DELETE", "/async/jobs/result/job-2")),
]


@pytest.mark.parametrize("what, routes, held", JOB_REQUESTS, ids=[r[0] for r in JOB_REQUESTS])
@pytest.mark.parametrize("name", JOB_CLIENTS)
def test_ctrl_c_ends_a_job_request_awaiting_its_reply(recording, name, what, routes, held):
    # These requests wait for their reply on the calling thread, with nothing
    # beside them to end the wait: Ctrl-C waited for the service (up to
    # read_timeout, a day by default).
    recording.set(stall=STALL, routes=routes)
    waiting = Seen(recording, path_ends(*held))
    lines, err = interrupted_child(TIMED_CHILD, [name, recording.url], waiting)
    assert lines[:2] == ["KeyboardInterrupt KeyboardInterrupt", "True"], err
    assert float(lines[2]) - waiting.at < 0.5, err
    assert sent(recording.received()) == sent(waiting.requests)


# LARGE_PROBLEM's solve under a SIGINT handler of the program's own: set with
# signal.signal (argv[4] "signal") or by an event loop (add_signal_handler,
# which also writes each signal to the loop's wakeup fd). Prints "calling",
# how the call ended, and how often the handler ran.
HANDLER_CHILD = LARGE_PROBLEM + """
import asyncio, signal
calls = []

def call():
    print("calling", flush=True)
    try:
        solve(matrix)
        return "returned"
    except BaseException as e:
        return type(e).__name__

if sys.argv[4] == "signal":
    signal.signal(signal.SIGINT, lambda *args: calls.append(1))
    print(call())
else:
    async def main():
        asyncio.get_running_loop().add_signal_handler(signal.SIGINT, lambda: calls.append(1))
        outcome = call()
        await asyncio.sleep(0.5)  # the loop reads its wakeup fd
        return outcome
    print(asyncio.run(main()))
print(len(calls))
"""

# A reply with a value for every variable of LARGE_PROBLEM.
LARGE_REPLY = json.dumps({"spins": [[0] * 4000], "energies": [0.0],
                          "execution_time": {"annealing_time": 12.5}})

# (the moment of the press, how the call ends, the handler's runs)
HANDLED = [
    # Python's handler caught it: the program's answers it, after the call.
    ("preparing", "returned", 1),
    # A wait's own handler caught it: KeyboardInterrupt, whatever the
    # program's handler.
    ("waiting", "KeyboardInterrupt", 0),
]


@pytest.mark.parametrize("moment, outcome, runs", HANDLED, ids=[h[0] for h in HANDLED])
@pytest.mark.parametrize("handler", ["signal", "asyncio"])
@pytest.mark.parametrize("way", ["client", "solver"])
def test_a_programs_own_sigint_handler_keeps_its_press(recording, way, handler, moment,
                                                       outcome, runs):
    # The first wait took over every press that Python's handler held,
    # whatever that handler was: a program's own was never called, and an
    # event loop that heard of the press through its wakeup fd acted on it as
    # well as the KeyboardInterrupt of the solve.
    recording.set(stall=STALL, routes=[
        {"method": "POST", "path": "/solve", "body": LARGE_REPLY, "hold": moment == "waiting"}])
    ready = InsideTheCall() if moment == "preparing" else Seen(recording,
                                                               path_ends("POST", "/solve"))
    lines, err = interrupted_child(HANDLER_CHILD, ["VolmoraClient", recording.url, way, handler],
                                   ready)
    assert lines[-2:] == [outcome, str(runs)], err
    expected = [("GET", "/health"), ("POST", "/solve")]
    assert sent(recording.received()) == expected
