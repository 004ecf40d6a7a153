"""Hostile service replies: every client reads them into a clean Python error.

A reply that could exhaust the stack or the memory of the process is read in a
child interpreter, so that a crash fails the test instead of ending the run."""

import subprocess
import sys

import pytest

from fake_services.annealers import FakeAnnealers
from fake_services.da34 import FakeDA34Service
from fake_services.da_service import FakeDA
from fake_services.engine import FakeEngine
from fake_services.hitachi import FakeHitachi
from fake_services.toshiba import FakeToshiba

_SERVICES = {
    "annealers": FakeAnnealers,
    "da": FakeDA,
    "da34": FakeDA34Service,
    "engine": FakeEngine,
    "hitachi": FakeHitachi,
    "toshiba": FakeToshiba,
}


@pytest.fixture(scope="module")
def services():
    started = {}
    yield lambda name: started.setdefault(name, _SERVICES[name]())
    for s in started.values():
        s.stop()


def run_child(code):
    """Runs `code` in a fresh interpreter; returns (exit status, output)."""
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          timeout=120)
    return done.returncode, done.stdout + done.stderr


# (service, client expression with {url}, polynomial, settings giving the reply
# body {body} with status {status}); each client's solve path reads that body.
CLIENTS = [
    ("annealers", "with_url(kc.NECClient(token='t'), '{url}/api/nec')", "BinaryPoly((0, 1.0))",
     dict(mode="canned", nec_status="{status}", nec_body="{body}")),
    ("annealers", "kc.ABSClient(url='{url}')", "BinaryPoly((0, 1.0))",
     dict(probe_status="{error_status}", probe_body="{body}")),
    ("engine", "kc.VolmoraClient(token='t', url='{url}')", "BinaryPoly((0, 1.0))",
     dict(solve_status="{status}", solve_body="{body}")),
    ("hitachi", "kc.HitachiClient(token='t', url='{url}')", "IsingPoly((0, 1, 1.0))",
     dict(solve_status="{status}", solve_body="{body}")),
    ("toshiba", "kc.ToshibaClient(token='t', url='{url}')", "BinaryPoly((0, 1.0))",
     dict(solve_status="{status}", solve_body="{body}")),
    ("toshiba", "kc.ToshibaSQBM2Client(token='t', url='{url}')", "BinaryPoly((0, 1.0))",
     dict(solve_status="{status}", solve_body="{body}")),
    ("da", "kc.FujitsuDASolverClient(token='t', url='{url}')", "BinaryPoly((0, 1, 1.0))",
     dict(solve_status="{status}", solve_body="{body}")),
    ("da34", "kc.FujitsuDA3SolverClient(token='t', url='{url}')", "BinaryPoly((0, 1, 1.0))",
     dict(solve_status="{status}", solve_body="{body}")),
    ("da34", "kc.FujitsuDA4SolverClient(token='t', url='{url}')", "BinaryPoly((0, 1, 1.0))",
     dict(solve_status="{status}", solve_body="{body}")),
]

_CHILD = """
import kestrin.client as kc
from kestrin import BinaryPoly, IsingPoly

def with_url(client, url):
    client.url = url
    return client

client = {client}
try:
    client.solve({poly})
except Exception as e:
    print("raised", type(e).__name__, str(e)[:200])
else:
    print("returned")
"""


def configure(service, settings, status, body):
    values = {}
    for key, value in settings.items():
        if value == "{body}":
            values[key] = body
        elif value == "{status}":
            values[key] = status
        elif value == "{error_status}":
            values[key] = 500
        else:
            values[key] = value
    service.set(**values)


@pytest.mark.parametrize("name, client, poly, settings", CLIENTS,
                         ids=[c[1].split("kc.")[1].split("(")[0] for c in CLIENTS])
@pytest.mark.parametrize("status", [200, 400])
def test_deeply_nested_reply_is_a_parse_failure(services, name, client, poly, settings, status):
    # RapidJSON's recursive parser overflowed the stack on such a body.
    service = services(name)
    configure(service, settings, status, "[" * 150000)
    code, output = run_child(_CHILD.format(client=client.format(url=service.url), poly=poly))
    assert code == 0, output
    assert output.startswith(("raised RuntimeError", "raised ValueError")), output
    if status == 200 and "ABS" not in client:
        assert "Response json parse failed: Invalid value." in output
