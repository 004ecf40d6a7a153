"""The HTTP transport under every service client (libcurl), through the
Volmora client: a hostile reply ends in a Python error, never a crash; the
header section of a reply is bounded and never held; TLS is verified against
the system's CA store; a proxy tunnel keeps each credential to its own party,
and a proxy's refusal of it is the proxy's reply; a header value that would
break the request head is never sent.

Every call that could hang or crash runs in a child interpreter, with its
address space capped, so that a crash or a runaway allocation fails the test
instead of the run. The hostile service and the refusing proxy run in their
own processes on 127.0.0.1 (fake_services/hostile_service.py,
fake_services/refusing_proxy.py)."""

import os
import re
import shutil
import subprocess
import sys

import pytest

import kestrin.client as kc
from kestrin import BinarySymbolGenerator

from fake_services.hostile import HostileService
from fake_services.process import ServiceProcess
from fake_services.recording import RecordingService
from fake_services.tls_service import (PlainService, TlsService, TunnelProxy,
                                       make_certificates)
from test_interrupt import PROBE_CHILD, interrupted_child

KiB, MiB = 1 << 10, 1 << 20
LIMIT_MESSAGE = r"reply of at least (\d+) bytes exceeds max_reply_size \(65536 bytes\)"

# argv: url, call ("version": the health GET on the calling thread; "solve":
# the health check on the calling thread, then the solve on a worker),
# max_reply_size (0: the default), proxy (or ""). Prints the outcome, then
# the growth of the peak resident size in MiB: VmHWM, the child's own peak
# from its exec on (ru_maxrss would start from this process's resident size
# at the fork, and hide any growth below it).
CHILD = """
import resource, sys
import kestrin.client as kc
from kestrin import BinarySymbolGenerator
def status_kib(field):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":"))
url, call, limit, proxy = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
client = kc.VolmoraClient(token="secret")
client.url = url
if limit:
    client.max_reply_size = limit
if proxy:
    client.proxy = proxy
q = BinarySymbolGenerator().array(2)
problem = q[0] * q[1] - q[0]
resource.setrlimit(resource.RLIMIT_AS,
                   ((status_kib("VmSize") << 10) + (768 << 20), resource.RLIM_INFINITY))
before = status_kib("VmHWM")
try:
    if call == "version":
        print("returned", client.version)
    else:
        client.solve(problem)
        print("returned")
except RuntimeError as error:
    print("RuntimeError", error)
except MemoryError:
    print("MemoryError")
print((status_kib("VmHWM") - before) // 1024)
"""


def run_client(url, call, limit=0, proxy="", env=None):
    """(exit status, outcome line, peak growth in MiB or None, all output)."""
    done = subprocess.run([sys.executable, "-c", CHILD, url, call, str(limit), proxy],
                          capture_output=True, text=True, timeout=180,
                          env=dict(os.environ, **(env or {})))
    lines = done.stdout.splitlines()
    outcome = lines[0] if lines else ""
    growth = int(lines[1]) if len(lines) > 1 and lines[1].isdigit() else None
    return done.returncode, outcome, growth, done.stdout + done.stderr[-2000:]


@pytest.fixture(scope="module")
def hostile():
    service = HostileService()
    yield service
    service.stop()


# The health GET of `version` and the health check of `solve` run on the
# calling thread, the solve itself on a worker: each reads the hostile reply.
PATHS = [("version", "health"), ("solve", "health"), ("solve", "solve")]


@pytest.mark.parametrize("call, target", PATHS)
@pytest.mark.parametrize("kind, size", [("status-line", 64 * KiB), ("status-line", MiB),
                                        ("garbage", 0)])
def test_a_malformed_status_line_is_a_response_error(hostile, call, target, kind, size):
    # cpp-httplib matched the status line with std::regex, which recursed once
    # a character: from about 28 KiB on, the process died of a stack overflow.
    code, outcome, _, output = run_client(hostile.url_for(kind, size, target), call)
    assert code == 0, output
    assert outcome == "RuntimeError Response error", output


@pytest.mark.parametrize("call, target", PATHS)
def test_header_lines_beyond_max_reply_size_end_the_request(hostile, call, target):
    # 200 MB of header lines that never end: the header section counts
    # against max_reply_size and is refused as it arrives, never held.
    # (cpp-httplib held it all: some 2.7 GiB.)
    code, outcome, growth, output = run_client(
        hostile.url_for("header-flood", 200_000_000, target), call, limit=64 * KiB)
    assert code == 0, output
    match = re.fullmatch("RuntimeError " + LIMIT_MESSAGE, outcome)
    assert match, output
    assert 64 * KiB < int(match.group(1)) <= 72 * KiB, output
    assert growth is not None and growth < 32, output


@pytest.mark.parametrize("kind, size", [("header-flood", 200_000_000),
                                        ("endless-line", 64 * MiB),
                                        ("status-flood", 64 * MiB)])
def test_an_endless_header_section_within_the_limit_is_never_held(hostile, kind, size):
    # Within the limit (1 GiB by default) a header section beyond 300 KiB, or
    # a line that never ends, is a malformed reply, refused as it arrives.
    code, outcome, growth, output = run_client(hostile.url_for(kind, size, "solve"), "solve")
    assert code == 0, output
    assert outcome == "RuntimeError Response error", output
    assert growth is not None and growth < 32, output


@pytest.fixture(scope="module")
def certificates(tmp_path_factory):
    if shutil.which("openssl") is None:
        # scripts/setup.sh installs it: in CI a missing command is a failure.
        if os.environ.get("CI", "").lower() in ("1", "true", "yes"):
            pytest.fail("the openssl command is needed to make test certificates")
        pytest.skip("the openssl command is needed to make test certificates")
    folder = str(tmp_path_factory.mktemp("certificates"))
    make_certificates(folder)
    return folder


@pytest.fixture(scope="module")
def tls(certificates):
    services = {"good": TlsService(certificates, "good"),
                "wrong": TlsService(certificates, "wrong"),
                "plain": PlainService(),
                "proxy": TunnelProxy()}
    yield services
    for service in services.values():
        service.stop()


def trusting(certificates):
    # OpenSSL's default verify paths read SSL_CERT_FILE, as they did for
    # cpp-httplib: the test CA is then the system's.
    return {"SSL_CERT_FILE": os.path.join(certificates, "ca.pem")}


def test_tls_verifies_the_service_against_the_system_store(tls, certificates):
    good, wrong, plain = tls["good"], tls["wrong"], tls["plain"]
    for service in tls.values():
        service.clear()
    # Not trusted: refused once (a verification failure is not repeated).
    code, outcome, _, output = run_client(f"https://127.0.0.1:{good.port}/v1", "version")
    assert (code, outcome) == (0, "RuntimeError SSL certificate verification failed"), output
    assert good.seen().count("tcp") == 1
    # Trusted: the reply is read.
    for host in ("127.0.0.1", "localhost"):
        code, outcome, _, output = run_client(f"https://{host}:{good.port}/v1", "version",
                                              env=trusting(certificates))
        assert (code, outcome) == (0, "returned 9.9"), output
    # A certificate of another name.
    code, outcome, _, output = run_client(f"https://127.0.0.1:{wrong.port}/v1", "version",
                                          env=trusting(certificates))
    assert (code, outcome) == (0, "RuntimeError SSL certificate verification failed"), output
    # No TLS at all: a failed TLS connection, which sent nothing and is tried
    # four times.
    code, outcome, _, output = run_client(f"https://127.0.0.1:{plain.port}/v1", "version")
    assert (code, outcome) == (0, "RuntimeError SSL connection failed"), output
    assert plain.seen() == ["tcp"] * 4


def test_a_tunnel_keeps_each_credential_to_its_own_party(tls, certificates):
    # An https service through a proxy: the CONNECT carries the proxy's
    # credentials only, the request inside the tunnel the service's only.
    # (cpp-httplib sent the bearer token to the proxy and the proxy's
    # credentials to the service.)
    good, proxy = tls["good"], tls["proxy"]
    good.clear()
    proxy.clear()
    code, outcome, _, output = run_client(
        f"https://service.test:{good.port}/v1", "version",
        proxy=f"http://pu:pp@127.0.0.1:{proxy.port}", env=trusting(certificates))
    assert (code, outcome) == (0, "returned 9.9"), output
    assert proxy.seen() == [
        f"CONNECT service.test:{good.port} HTTP/1.1\r\n"
        "Accept: */*\r\n"
        f"Host: service.test:{good.port}\r\n"
        "Proxy-Authorization: Basic cHU6cHA=\r\n"
        "User-Agent: VolmoraKestrin/0.12.1\r\n"
        "\r\n"]
    assert good.seen() == [
        "tcp",
        "GET /v1/health HTTP/1.1\r\n"
        "Accept: */*\r\n"
        "Authorization: Bearer secret\r\n"
        "Connection: close\r\n"
        f"Host: service.test:{good.port}\r\n"
        "User-Agent: VolmoraKestrin/0.12.1\r\n"
        "\r\n"]


TIMED_CHILD = """
import sys, time
import kestrin.client as kc
client = kc.VolmoraClient(token="secret", url=sys.argv[1])
if sys.argv[2]:
    client.proxy = sys.argv[2]
client.read_timeout = 1.5
start = time.monotonic()
try:
    print("returned", client.version)
except RuntimeError as error:
    print("RuntimeError", error)
print(time.monotonic() - start)
"""


def timed_version(url, proxy=""):
    done = subprocess.run([sys.executable, "-c", TIMED_CHILD, url, proxy], capture_output=True,
                          text=True, timeout=60)
    lines = done.stdout.splitlines()
    assert done.returncode == 0 and len(lines) == 2, done.stdout + done.stderr[-2000:]
    return lines[0], float(lines[1])


class Silent:
    """A listener on 127.0.0.1 that never answers; with `backlog_full`, one
    whose backlog is full, so that a connection to it cannot be made."""

    def __init__(self, backlog_full=False):
        import socket
        import threading
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.accepted = []
        self.fillers = []
        if backlog_full:
            self.sock.listen(0)
            for _ in range(4):
                filler = socket.socket()
                filler.setblocking(False)
                try:
                    filler.connect(("127.0.0.1", self.port))
                except BlockingIOError:
                    pass
                self.fillers.append(filler)
        else:
            self.sock.listen(16)
            threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.accepted.append(conn)

    def close(self):
        for s in self.accepted + self.fillers + [self.sock]:
            s.close()


def test_the_connection_and_tls_handshake_time_outs_and_their_attempts():
    # 1 s to make the TCP connection, 1 s for the TLS handshake: both sent
    # nothing, so each is tried four times. A proxy that does not answer the
    # CONNECT is a read time-out, not repeated.
    full = Silent(backlog_full=True)
    silent = Silent()
    try:
        outcome, seconds = timed_version(f"http://127.0.0.1:{full.port}/v1")
        assert outcome == "RuntimeError Connection timeout"
        assert 3.5 < seconds < 8
        outcome, seconds = timed_version(f"https://127.0.0.1:{silent.port}/v1")
        assert outcome == "RuntimeError SSL connection failed"
        assert 3.5 < seconds < 8 and len(silent.accepted) == 4
        outcome, seconds = timed_version("https://service.test/v1", f"http://127.0.0.1:{silent.port}")
        assert outcome == "RuntimeError Response error"
        assert 1.4 < seconds < 4 and len(silent.accepted) == 5
    finally:
        full.close()
        silent.close()


class RefusingProxy(ServiceProcess):
    """A proxy that answers everything with a 407 (fake_services/refusing_proxy.py)."""
    script = "refusing_proxy.py"


@pytest.fixture(scope="module")
def refusing_proxy():
    proxy = RefusingProxy()
    yield proxy
    proxy.stop()


# The hosts name the 407's body: none, 1 MiB, and one that does not end
# (256 MiB at most, announced as 1 TiB), also with its head in LF lines.
REFUSALS = [("https", "empty.test"), ("https", "body-1048576.test"), ("https", "endless.test"),
            ("https", "lf-endless.test"), ("http", "empty.test"), ("http", "body-1048576.test")]


@pytest.mark.parametrize("call", ["version", "solve"])
@pytest.mark.parametrize("scheme, host", REFUSALS)
def test_a_proxys_refusal_of_the_tunnel_is_its_reply(refusing_proxy, scheme, host, call):
    # A 407 to the CONNECT for an https service reads as a 407 over plain
    # http does, after one CONNECT, and its body is never drained. libcurl
    # used to read that body a byte a call, deaf to read_timeout and Ctrl-C
    # (an endless one for ever), and the attempt then counted as a failed TLS
    # connection: "SSL connection failed", after four CONNECTs.
    before = len(refusing_proxy.requests())
    code, outcome, _, output = run_client(f"{scheme}://{host}/v1", call,
                                          proxy=refusing_proxy.url)
    assert (code, outcome) == (0, "RuntimeError 407: Proxy Authentication Required"), output
    seen = refusing_proxy.requests()[before:]
    line = (f"CONNECT {host}:443 HTTP/1.1" if scheme == "https"
            else f"GET http://{host}:80/v1/health HTTP/1.1")
    assert [r["line"] for r in seen] == [line]
    if "endless" in host:
        assert seen[0]["sent"] < 64 * MiB


@pytest.fixture(scope="module")
def recording():
    service = RecordingService()
    yield service
    service.stop()


# The DA client reports a failed health check with a prefix of its own.
@pytest.mark.parametrize("name, token, message", [
    ("VolmoraClient", "secret\n", "Invalid header value: Authorization"),
    ("VolmoraClient", "secret\r\nX-Injected: 1", "Invalid header value: Authorization"),
    ("VolmoraClient", "sec\0ret", "Invalid header value: Authorization"),
    ("FujitsuDA4SolverClient", "secret\n", "Health Check failed: Invalid header value: X-Api-Key"),
    ("FujitsuDA4SolverClient", "sec\rret", "Health Check failed: Invalid header value: X-Api-Key"),
])
def test_a_credential_with_a_line_break_or_nul_is_never_sent(recording, name, token, message):
    # A token read from a file with its line end put a bare LF in the request
    # head, "\r\n" added a header of its own, and a NUL dropped every later
    # header (the POST left without Host, Content-Length and Connection).
    recording.set()
    client = getattr(kc, name)(token=token)
    client.url = recording.url
    q = BinarySymbolGenerator().array(2)
    with pytest.raises(RuntimeError) as error:
        client.solve(q[0] * q[1] - q[0])
    assert str(error.value) == message
    assert recording.requests() == []


@pytest.mark.parametrize("name", ["VolmoraClient", "FujitsuDA3SolverClient"])
def test_ctrl_c_while_the_connection_is_made_sends_no_request(certificates, monkeypatch, name):
    # The paid request's TLS handshake is held until just after SIGINT. The
    # worker saw the signal only once its waiter's slice had ended, and a
    # request on the calling thread never did: the POST went out after the
    # signal.
    service = TlsService(certificates, "good", held_from=1)
    monkeypatch.setenv("SSL_CERT_FILE", os.path.join(certificates, "ca.pem"))
    try:
        lines, err = interrupted_child(
            PROBE_CHILD, [name, f"https://127.0.0.1:{service.port}"],
            lambda child: service.seen().count("tcp") == 2, service.proceed.set)
        assert lines == ["KeyboardInterrupt KeyboardInterrupt", "True"], err
        # The request heads it read: the health check's only.
        methods = [e.split(" ", 1)[0] for e in service.seen() if e.endswith("\r\n\r\n")]
        assert methods == ["GET"], service.seen()
    finally:
        service.stop()
