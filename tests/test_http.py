"""What every HTTP service client sends, and where: redirects, repeated
requests, the read time-out, URLs in messages and job ids in paths. The
clients talk to a recording service on 127.0.0.1, with 127.0.0.2 standing
for another host."""

import base64
import json
import subprocess
import sys

import pytest

import kestrin.client as kc
from kestrin import BinarySymbolGenerator

from fake_services.recording import RecordingService


def with_url(cls, **settings):
    def make(url):
        client = cls(**settings)
        client.url = url
        return client
    return make


CLIENTS = {
    "VolmoraClient": with_url(kc.VolmoraClient, token="secret"),
    "FujitsuDASolverClient": with_url(kc.FujitsuDASolverClient, token="secret"),
    "FujitsuDA2SolverClient": with_url(kc.FujitsuDA2SolverClient, token="secret"),
    "FujitsuDA3SolverClient": with_url(kc.FujitsuDA3SolverClient, token="secret"),
    "FujitsuDA4SolverClient": with_url(kc.FujitsuDA4SolverClient, token="secret"),
    "NECClient": with_url(kc.NECClient, token="secret"),
    "HitachiClient": with_url(kc.HitachiClient, token="secret"),
    "ABSClient": with_url(kc.ABSClient, user_name="ann", password="secret"),
    "ToshibaClient": with_url(kc.ToshibaClient, token="secret"),
    "ToshibaSQBM2Client": with_url(kc.ToshibaSQBM2Client, token="secret"),
}
JOB_CLIENTS = ["FujitsuDA2SolverClient", "FujitsuDA3SolverClient", "FujitsuDA4SolverClient"]
# The request that probes each service before the paid one (None: no probe).
HEALTH_CHECK = {
    "VolmoraClient": ("GET", "/health"),
    "FujitsuDASolverClient": ("GET", "/v1/healthcheck"),
    "FujitsuDA2SolverClient": ("GET", "/v1/healthcheck"),
    "FujitsuDA3SolverClient": ("GET", "/v1/healthcheck"),
    "FujitsuDA4SolverClient": ("GET", "/v1/healthcheck"),
    "NECClient": None,
    "HitachiClient": ("POST", "/solve"),
    "ABSClient": ("GET", "/v1"),
    "ToshibaClient": ("GET", "/healthcheck"),
    "ToshibaSQBM2Client": ("GET", "/healthcheck"),
}


@pytest.fixture(scope="module")
def service():
    s = RecordingService()
    yield s
    s.stop()


@pytest.fixture
def fresh(service):
    service.set()
    return service


def problem():
    q = BinarySymbolGenerator().array(2)
    return q[0] * q[1] - q[0]


# The credential headers of CLIENTS as they send them: a bearer token, an API key, basic
# authentication.
CREDENTIALS = {"Bearer secret", "secret", "Basic " + base64.b64encode(b"ann:secret").decode()}


def is_paid(request):
    """Whether a recorded request is the solve request: a POST that carries the problem
    and the credential (a probe carries no body)."""
    return (request["method"] == "POST" and request["body_length"] > 0
            and not CREDENTIALS.isdisjoint(request["headers"].values()))


def fault_on_the_solve(name, mode, methods=("POST",), **settings):
    """Settings that put `mode` on the requests of `methods` but not on the client's probe
    when it shares their method: the probe, whose body is empty, gets the reply of a healthy
    service (200, "{}"). Otherwise the probe meets the fault and ends the solve before the
    paid request is sent."""
    routes = []
    check = HEALTH_CHECK[name]
    if check is not None and check[0] in methods:
        method, path = check
        routes.append({"method": method, "path": path, "body_length": 0, "status": 200,
                       "body": "{}"})
    return dict(mode=mode, methods=list(methods), routes=routes, **settings)


def assert_the_paid_request_met_it_once(service, mode):
    received = service.received()
    met = [r for r in received if r["answer"] == mode]
    assert len(met) == 1 and is_paid(met[0]), received


@pytest.mark.parametrize("name", list(CLIENTS))
@pytest.mark.parametrize("status", [302, 307])
@pytest.mark.parametrize("first", [True, False], ids=["first-request", "paid-request"])
def test_redirect_to_another_host_is_refused(fresh, name, status, first):
    # Either the first request meets the redirect (the probe, where the client
    # has one) or, past a healthy probe, the paid request with the problem.
    if first:
        fresh.set(mode="redirect", status=status)
    else:
        fresh.set(**fault_on_the_solve(name, "redirect", status=status))
    client = CLIENTS[name](fresh.url)
    with pytest.raises(RuntimeError) as error:
        client.solve(problem())
    message = str(error.value)
    assert f"Redirect refused: {status} " in message, message
    assert f"http://127.0.0.2:{fresh.other_port}" in message, message
    assert "secret" not in message
    # The other host got nothing: no token, no key, no problem.
    assert fresh.received("other") == []
    if first:
        assert len(fresh.received("service")) == 1
    else:
        assert_the_paid_request_met_it_once(fresh, "redirect")


@pytest.mark.parametrize("name", list(CLIENTS))
def test_a_request_that_reached_the_service_is_sent_once(fresh, name):
    # The service takes the solve request and closes the connection without a
    # reply: sending it again could start the same paid job again.
    fresh.set(**fault_on_the_solve(name, "close"))
    client = CLIENTS[name](fresh.url)
    with pytest.raises(RuntimeError):
        client.solve(problem())
    assert_the_paid_request_met_it_once(fresh, "close")


@pytest.mark.parametrize("name", ["VolmoraClient", "FujitsuDA4SolverClient", "HitachiClient"])
def test_read_timeout_ends_a_stalled_solve(fresh, name):
    # The service answers after 20 s: a client that waited past its read time-out would get
    # that reply rather than the time-out's error.
    fresh.set(**fault_on_the_solve(name, "hold", stall=20))
    client = CLIENTS[name](fresh.url)
    client.read_timeout = 0.5
    with pytest.raises(RuntimeError, match="^Response error$"):
        client.solve(problem())
    fresh.release()
    assert_the_paid_request_met_it_once(fresh, "hold")


@pytest.mark.parametrize("name", list(CLIENTS))
def test_read_timeout_setting(name):
    cls = getattr(kc, name)
    client = cls()
    assert client.read_timeout == 86400.0
    client.read_timeout = 2.5
    assert client.read_timeout == 2.5
    client.read_timeout = 7
    assert client.read_timeout == 7.0
    for bad in (0, -1.0, float("nan"), float("inf"), 2e9):
        with pytest.raises(ValueError, match="read_timeout"):
            client.read_timeout = bad
    assert client.read_timeout == 7.0
    with pytest.raises(TypeError):
        client.read_timeout = "10"
    assert "86400" in cls.read_timeout.__doc__
    # Appended after the members that were there before.
    names = list(vars(cls))
    assert names.index("read_timeout") > names.index("proxy")


@pytest.mark.parametrize("name", list(CLIENTS))
def test_max_reply_size_setting(name):
    cls = getattr(kc, name)
    client = cls()
    assert client.max_reply_size == 1 << 30
    client.max_reply_size = 4096
    assert client.max_reply_size == 4096
    for bad in (0, -1):
        with pytest.raises(ValueError, match="^max_reply_size must be greater than 0$"):
            client.max_reply_size = bad
    for bad in ("10", 1.5):
        with pytest.raises(TypeError):
            client.max_reply_size = bad
    assert client.max_reply_size == 4096
    assert "1073741824" in cls.max_reply_size.__doc__
    names = list(vars(cls))
    assert names.index("max_reply_size") == names.index("read_timeout") + 1


@pytest.mark.parametrize("name", list(CLIENTS))
@pytest.mark.parametrize("chunked, seen", [(False, "1048576"), (True, "[0-9]+")])
def test_replies_beyond_max_reply_size_end_the_request(fresh, name, chunked, seen):
    # One that announces its size is refused from the announcement, one
    # without as it arrives; the request is not sent again.
    fresh.set(**fault_on_the_solve(name, "big", size=1 << 20, chunked=chunked))
    client = CLIENTS[name](fresh.url)
    client.max_reply_size = 4096
    with pytest.raises(RuntimeError,
                       match=f"reply of at least {seen} bytes exceeds max_reply_size \\(4096 bytes\\)"):
        client.solve(problem())
    assert_the_paid_request_met_it_once(fresh, "big")


# Run in a fresh interpreter, so that its peak memory reflects this solve only. The peak
# is VmHWM, which starts afresh at exec: ru_maxrss starts from the forking test process's
# resident size, so a leak smaller than that process would read as no growth.
MEMORY_PROBE = """
import sys
import kestrin.client as kc
from kestrin import BinarySymbolGenerator
def peak_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
client = kc.VolmoraClient(token="secret")
client.url = sys.argv[1]
client.max_reply_size = 1 << 20
q = BinarySymbolGenerator().array(2)
before = peak_kib()
try:
    client.solve(q[0] * q[1] - q[0])
    print("taken")
except RuntimeError as error:
    print(error)
print((peak_kib() - before) // 1024)
"""


def test_a_refused_reply_is_never_held(fresh):
    fresh.set(mode="big", methods=["POST"], size=64 << 20, chunked=True)
    probe = subprocess.run([sys.executable, "-c", MEMORY_PROBE, fresh.url], capture_output=True,
                           text=True, timeout=120)
    message, growth_mib = probe.stdout.splitlines()
    assert "exceeds max_reply_size (1048576 bytes)" in message, probe.stdout + probe.stderr
    assert int(growth_mib) < 16


# The address space is capped well above what reading the reply takes and far
# below what parsing it takes (16 MiB of "0," make 8 M values).
OUT_OF_MEMORY_PROBE = """
import resource, sys
import kestrin.client as kc
from kestrin import BinarySymbolGenerator
client = kc.VolmoraClient(token="secret")
client.url = sys.argv[1]
q = BinarySymbolGenerator().array(2)
problem = q[0] * q[1] - q[0]
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) << 10
resource.setrlimit(resource.RLIMIT_AS, (size + (128 << 20), resource.RLIM_INFINITY))
try:
    client.solve(problem)
    print("taken")
except MemoryError:
    print("MemoryError")
"""


def test_running_out_of_memory_while_a_reply_is_parsed_is_a_memory_error(fresh):
    fresh.set(body="[" + "0," * (8 << 20) + "0]")
    probe = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY_PROBE, fresh.url],
                           capture_output=True, text=True, timeout=120)
    assert (probe.returncode, probe.stdout) == (0, "MemoryError\n"), probe.stderr


@pytest.mark.parametrize("name", list(CLIENTS))
@pytest.mark.parametrize("url, proxy, shown", [
    ("ftp://ann:secret@h/x", "", "Invalid URL: ftp://***@h/x"),
    ("http://ann:secret@h/a?q=1", "", "Invalid URL: http://***@h/a?q=1"),
    ("http://h", "http://bob:secret@proxy:1/#f", "Invalid URL: http://***@proxy:1/#f"),
])
def test_refused_urls_are_shown_without_userinfo(name, url, proxy, shown):
    client = CLIENTS[name](url)
    if proxy:
        client.proxy = proxy
    with pytest.raises(ValueError) as error:
        client.solve(problem())
    if name.startswith("Toshiba") and not proxy:
        shown += "/"  # the Toshiba clients end their service path with "/"
    assert str(error.value) == shown


@pytest.mark.parametrize("name", JOB_CLIENTS)
@pytest.mark.parametrize("reply", [
    {"job_id": "../../../v1/healthcheck?x="},
    {"job_id": ".."},
    {"job_id": "a/b"},
    {"job_id": "a?b"},
    {"job_id": "a b"},
    {"job_id": "%2e%2e"},
    {"job_id": ""},
    {"job_id": 7},
    {},
])
def test_job_ids_that_could_leave_their_path_are_refused(fresh, name, reply):
    fresh.set(body=json.dumps(reply))
    client = CLIENTS[name](fresh.url)
    with pytest.raises(RuntimeError, match="Invalid job id"):
        client.solve(problem())
    # Nothing was sent after the submission.
    assert [r["method"] for r in fresh.received()][-1] == "POST"
    assert not any(r["method"] == "DELETE" for r in fresh.received())


@pytest.mark.parametrize("name", JOB_CLIENTS)
def test_plain_job_ids_reach_the_service(fresh, name):
    fresh.set(body='{"job_id": "Job-1.a_B", "status": "Deleted"}')
    client = CLIENTS[name](fresh.url)
    try:
        client.solve(problem())
    except Exception:  # the result itself is not what this test is about
        pass
    deletes = [r["path"] for r in fresh.received() if r["method"] == "DELETE"]
    assert deletes and deletes[0].endswith("/async/jobs/result/Job-1.a_B")


@pytest.mark.parametrize("name", list(CLIENTS))
@pytest.mark.parametrize("setting", ["write_request_data", "write_response_data"])
def test_dump_paths_with_a_nul_byte_are_refused_when_set(tmp_path, name, setting):
    # A path the file system would cut at its NUL is refused by the setter: a
    # response dump refused only after the job ran would lose its result.
    client = getattr(kc, name)()
    setattr(client, setting, str(tmp_path / "kept.json"))
    with pytest.raises(ValueError, match="^embedded null byte$"):
        setattr(client, setting, str(tmp_path / "dump.json") + "\0.x")
    assert getattr(client, setting) == str(tmp_path / "kept.json")
