"""The request and response dumps of the HTTP service clients when their paths
cannot be written: refused where the request dump is written, after the health
check and before the paid request, or, when the write fails only after the
service answered, a warning that keeps the result."""

import os
import re
import warnings

import pytest

import kestrin.client as kc
from kestrin import BinarySymbolGenerator

from fake_services.process import (FakeAnnealers, FakeDA, FakeDA34Service, FakeEngine,
                                   FakeHitachi, FakeToshiba)
from fake_services.recording import RecordingService
from test_http import CLIENTS, HEALTH_CHECK


@pytest.fixture(scope="module")
def recording():
    service = RecordingService()
    yield service
    service.stop()


@pytest.fixture(scope="module")
def services():
    """Starts a launcher's service on first use; all stop with the module."""
    started = {}

    def get(launcher):
        if launcher not in started:
            started[launcher] = launcher()
        return started[launcher]

    yield get
    for service in started.values():
        service.stop()


def problem():
    q = BinarySymbolGenerator().array(3)
    return q[0] * q[1] - q[0] + 2 * q[1] * q[2] - q[2]


def unwritable(tmp_path):
    """Paths that cannot be opened for writing, root or not."""
    return {
        "missing folder": str(tmp_path / "missing" / "dump.json"),
        "a folder": str(tmp_path),
        "through a file": str(tmp_path / "file" / "dump.json"),
        "no file can be made there": "/proc/kestrin_dump.json",
        "read-only place": "/sys/kernel/kestrin_dump.json",
    }


@pytest.mark.parametrize("name", list(CLIENTS))
@pytest.mark.parametrize("setting, other", [("write_request_data", "write_response_data"),
                                            ("write_response_data", "write_request_data")])
def test_an_unwritable_dump_path_is_refused_before_the_paid_request(recording, tmp_path, name,
                                                                     setting, other):
    # The response dump used to be opened only once the service had answered,
    # so a bad path lost the (paid) job's result; a job client's response dump
    # belongs to a later request than the submission. The health check comes
    # first, as in every exchange.
    (tmp_path / "file").write_text("")
    client = CLIENTS[name](recording.url)
    setattr(client, other, str(tmp_path / "other.json"))
    for case, path in unwritable(tmp_path).items():
        recording.set()
        setattr(client, setting, path)
        with pytest.raises(RuntimeError, match=f"^Failed to write file: {re.escape(path)}$"):
            client.solve(problem())
        sent = [(r["method"], r["path"]) for r in recording.received()]
        assert sent == ([HEALTH_CHECK[name]] if HEALTH_CHECK[name] else []), case
        # The check of the other path left nothing behind.
        assert sorted(os.listdir(tmp_path)) == ["file"], case


def volmora(url):
    return kc.VolmoraClient(url=url)


def da(cls):
    return lambda url: cls(token="key", url=url)


def nec(url):
    client = kc.NECClient(token="tok")
    client.url = url + "/api/nec"
    return client


def abs_client(url):
    client = kc.ABSClient(url=url)
    client.parameters.timeout = 1
    return client


# (client, its service, the service's settings for a solved reply)
SOLVED = [
    (volmora, FakeEngine, {"solve_mode": "enumerate"}),
    (da(kc.FujitsuDASolverClient), FakeDA, {}),
    (da(kc.FujitsuDA2SolverClient), FakeDA, {"running_polls": 1}),
    (da(kc.FujitsuDA4SolverClient), FakeDA34Service, {}),
    (nec, FakeAnnealers, {}),
    (abs_client, FakeAnnealers, {}),
    (lambda url: kc.ToshibaClient(token="tok", url=url), FakeToshiba, {"solve_mode": "enumerate"}),
    (lambda url: kc.HitachiClient(token="tok", url=url), FakeHitachi, {"solve_mode": "anneal"}),
]


@pytest.mark.parametrize("make, launcher, settings", SOLVED,
                         ids=["volmora", "da1", "da2", "da4", "nec", "abs", "toshiba", "hitachi"])
def test_a_response_dump_failing_after_the_solve_warns_and_keeps_the_result(
        services, tmp_path, make, launcher, settings):
    # /dev/full opens like any file; only the write fails, after the job ran.
    service = services(launcher)
    service.set(**settings)
    client = make(service.url)
    expected = [(s.values, s.energy) for s in client.solve(problem())]
    client.write_request_data = str(tmp_path / "request")
    client.write_response_data = "/dev/full"
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = client.solve(problem())
    assert [(s.values, s.energy) for s in result] == expected
    # One warning a failed write: a job client writes the dump at every fetch.
    assert {(w.category, str(w.message)) for w in caught} == {
        (RuntimeWarning, "Failed to write file: /dev/full")}
    assert (tmp_path / "request").stat().st_size > 0
