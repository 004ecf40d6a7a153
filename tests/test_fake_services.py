"""The shared part of the fake services: every launcher starts its script, the
control endpoints behave the same in all of them, and the process ends."""

import gzip
import json
import urllib.error
import urllib.request

import pytest

from fake_services.process import (FakeAnnealers, FakeDA, FakeDA34Service, FakeEngine,
                                   FakeHitachi, FakeToshiba)

# Launcher, a request the service answers (method, path under url) and its status.
CASES = [
    (FakeAnnealers, "GET", "/v1", 200),
    (FakeDA, "GET", "/v1/healthcheck", 200),
    (FakeDA34Service, "GET", "/v1/healthcheck", 200),
    (FakeEngine, "GET", "/health", 200),
    (FakeHitachi, "POST", "/solve", 200),
    (FakeToshiba, "GET", "/version", 200),
]


def send(url, method, body=None, headers=None):
    request = urllib.request.Request(url, data=body, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.status, reply.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()


@pytest.mark.parametrize("launcher,method,path,status", CASES,
                         ids=[c[0].__name__ for c in CASES])
def test_service_records_resets_and_quits(launcher, method, path, status):
    service = launcher()
    try:
        assert service.url.startswith(f"http://127.0.0.1:{service.port}")
        assert service.requests() == []
        headers = {"Authorization": "Bearer tok", "X-Api-Key": "key"}
        assert send(service.url + path, method, b"" if method == "POST" else None,
                    headers)[0] == status
        assert send(service.url + "/no/such/path", "GET")[0] == 404
        recorded = service.requests()
        assert [(r["method"], r["path"]) for r in recorded] == [
            (method, service.url_path + path), ("GET", service.url_path + "/no/such/path")]
        assert (recorded[0]["authorization"], recorded[0]["api_key"]) == ("Bearer tok", "key")
        assert recorded[1]["authorization"] == ""
        service.set()
        assert service.requests() == []
    finally:
        service.stop()
    assert service.process.returncode == 0


def test_gzip_bodies_are_recorded_unpacked():
    engine = FakeEngine()
    try:
        engine.set(solve_body='{"spins": []}')
        body = json.dumps({"polynomial": []}).encode()
        status, reply = send(engine.url + "/solve", "POST", gzip.compress(body),
                             {"Content-Encoding": "gzip"})
        assert (status, reply) == (200, b'{"spins": []}')
        (recorded,) = engine.requests()
        assert (recorded["body"], recorded["content_encoding"]) == (body.decode(), "gzip")
    finally:
        engine.stop()


def test_a_script_that_does_not_start_is_reported(tmp_path):
    script = tmp_path / "broken.py"
    script.write_text("raise SystemExit(3)\n")
    with pytest.raises(RuntimeError, match="^broken.py did not start$"):
        FakeEngine(str(script))
