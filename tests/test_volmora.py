import itertools
import json
import os
import signal
import subprocess
import sys
import time
import warnings

import pytest

import kestrin
from kestrin import (BinaryIntMatrix, BinaryIntPoly, BinaryMatrix, BinaryPoly, IsingIntMatrix,
                     IsingIntPoly, IsingMatrix, IsingPoly)
from kestrin.client import (VolmoraClient, VolmoraClientParameters,
                            VolmoraClientParametersOutputs, VolmoraClientResult)

from fake_services.process import FakeEngine, service_fixture


KILL_WHEN_SOLVING = """
import json, os, signal, sys, time, urllib.request
port, pid = sys.argv[1], int(sys.argv[2])
for _ in range(200):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/_requests", timeout=5) as r:
        if any(q["path"] == "/v1/solve" for q in json.loads(r.read())):
            time.sleep(0.2)
            os.kill(pid, signal.SIGINT)
            break
    time.sleep(0.05)
"""


engine = service_fixture(FakeEngine)


@pytest.fixture
def client(engine):
    engine.set()
    return VolmoraClient(token="secret-token", url=engine.url)


def solve_requests(engine):
    return [r for r in engine.requests() if r["path"] == "/v1/solve"]


# --- settings ---------------------------------------------------------------

def test_defaults_and_constructor_keywords():
    c = VolmoraClient()
    assert c.url and c.token == "" and c.proxy is None and c.compression is True
    assert c.write_request_data is None and c.write_response_data is None
    p = c.parameters
    assert (p.num_gpus, p.timeout, p.penalty_calibration) == (None, None, None)
    o = p.outputs
    assert (o.spins, o.energies, o.sort, o.duplicate, o.feasibilities, o.num_outputs) == (None,) * 6
    assert VolmoraClient(url="").url == c.url  # empty keeps the default, no error
    d = VolmoraClient(proxy="http://p:3128", token="t")
    assert (d.proxy, d.token, d.url) == ("http://p:3128", "t", c.url)
    assert d.num_bits == 65536


@pytest.mark.parametrize("target, name, value, message", [
    ("client", "url", "", "url is empty"),
    ("parameters", "timeout", -1, "time_out must be >= 0"),
    ("parameters", "num_gpus", -1, "num_gpus must be >= 0"),
    ("outputs", "num_outputs", -1, "num_outputs must be >= 0"),
])
def test_setters_refuse_and_keep_the_old_value(target, name, value, message):
    c = VolmoraClient()
    obj = {"client": c, "parameters": c.parameters, "outputs": c.parameters.outputs}[target]
    before = getattr(obj, name)
    with pytest.raises(ValueError, match=f"^{message}$"):
        setattr(obj, name, value)
    assert getattr(obj, name) == before


def test_inner_objects_are_views_of_the_client():
    c = VolmoraClient()
    params = c.parameters
    outputs = params.outputs
    del c
    outputs.spins = False
    params.timeout = 1000
    assert isinstance(params, VolmoraClientParameters)
    assert isinstance(outputs, VolmoraClientParametersOutputs)
    c = VolmoraClient()
    c.parameters.outputs.spins = False
    c.parameters.timeout = 0
    assert c.parameters.outputs.spins is False and c.parameters.timeout == 0
    with pytest.raises(TypeError):
        c.proxy = None
    assert c.proxy is None
    with pytest.raises(AttributeError):
        c.parameters = params


def test_obsolete_num_unit_steps_warns():
    p = VolmoraClient().parameters
    with pytest.warns(RuntimeWarning, match="The 'num_unit_steps' parameter is obsolte and removed."):
        assert p.num_unit_steps == 0
    with pytest.warns(RuntimeWarning):
        p.num_unit_steps = 5
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning):
            p.num_unit_steps


def test_classes_and_docstrings():
    for cls in (VolmoraClientParameters, VolmoraClientResult, kestrin.client.ClientSolution,
                kestrin.client.VolmoraClientResultTiming):
        with pytest.raises(TypeError):
            cls()
    doc = VolmoraClient.solve.__doc__
    assert doc.startswith("solve(*args, **kwargs)\nSolves a given polynomial or matrix model.")
    assert "Overloaded function" not in doc
    assert VolmoraClientParameters.num_unit_steps.__doc__ in (None, "")
    assert VolmoraClient.num_bits.__doc__ == (
        "The maximum number of available variables.\n\n:type: :obj:`int`\n")
    assert VolmoraClient.__doc__ == "A class for using Volmora Kestrin Annealing Engine client."
    assert kestrin.client.VolmoraClientResultTiming.queue_time.__doc__.endswith("\n" + " " * 8)


# --- solving ----------------------------------------------------------------

def test_solve_binary_poly_sends_parameters_then_terms(engine, client):
    engine.set(solve_body=json.dumps({"energies": [-1.0], "spins": [[1, 0]]}))
    client.parameters.timeout = 1000
    client.parameters.outputs.num_outputs = 0
    x0, x1 = BinaryPoly((0, 1.0)), BinaryPoly((1, 1.0))
    result = client.solve(2 * x0 * x1)
    (req,) = solve_requests(engine)
    assert req["body"] == '{"timeout":1000,"outputs":{"num_outputs":0},"polynomial":[[0,1,2.0]]}'
    assert req["authorization"] == "Bearer secret-token"
    assert req["content_encoding"] == "gzip"
    assert req["user_agent"] == "VolmoraKestrin/0.12.1"
    assert isinstance(result, VolmoraClientResult)
    assert [(s.values, s.energy, s.frequency) for s in result] == [([1, 0], -1.0, 1)]
    health = [r for r in engine.requests() if r["path"] == "/v1/health"]
    assert len(health) == 1 and health[0]["authorization"] == "Bearer secret-token"


def test_solve_ising_inputs_maps_values_to_spins(engine, client):
    engine.set(solve_body=json.dumps({"spins": [[1, 0, 1], [1.0, 1, 0]]}))
    s0, s1 = IsingPoly((0, 1.0)), IsingPoly((1, 1.0))
    for problem in (s0 * s1 + 0.5, IsingIntPoly((0, 1)) * IsingIntPoly((1, 1))):
        result = client.solve(problem)
        assert [s.values for s in result] == [[1, -1, 1], [-1, 1, -1]]
        assert all(s.energy != s.energy for s in result)  # NaN: not returned
    body = json.loads(solve_requests(engine)[0]["body"])
    # s0 s1 + 0.5 with s = 2q - 1: 4 q0 q1 - 2 q0 - 2 q1 + 1.5
    terms = sorted(map(json.dumps, body["polynomial"]))
    assert terms == sorted(map(json.dumps, [[0, 1, 4.0], [0, -2.0], [1, -2.0], 1.5]))
    result = client.solve(BinaryIntPoly((0, 1)))
    assert [s.values for s in result] == [[1, 0, 1], [0, 1, 0]]  # 1.0 is no int: 0


def test_solve_matrices_with_constants(engine, client):
    engine.set(solve_body='{"spins":[[1,0]]}')
    m = BinaryMatrix([[1.0, 2.0], [0.0, -1.0]])
    client.solve(m, constant=1.5)
    client.solve(m)
    client.solve(BinaryIntMatrix([[1, 2], [0, -1]]))
    r = client.solve(IsingIntMatrix([[1, -2], [0, 0]]), 3)
    assert r[0].values == [1, -1]
    client.solve(matrix=IsingMatrix([[1.0, -2.0], [0.0, 0.0]]), constant=0.5)
    bodies = [r["body"] for r in solve_requests(engine)]
    assert bodies == [
        '{"matrix":[[1.0,2.0],[-1.0]],"constant":1.5}',
        '{"matrix":[[1.0,2.0],[-1.0]]}',
        '{"matrix":[[1,2],[-1]],"constant":0}',
        '{"matrix":[[6,-8],[4]],"constant":0}',
        '{"matrix":[[6.0,-8.0],[4.0]],"constant":-2.5}',
    ]
    with pytest.raises(TypeError):
        client.solve(m, "1")


def engine_value(terms, x):
    """The value at `x` of a list of engine terms ([i, c], [i, j, c] or a number)."""
    total = 0.0
    for term in terms:
        if not isinstance(term, list):
            total += term
            continue
        value = term[-1]
        for i in term[:-1]:
            value *= x[i]
        total += value
    return total


# (multiplier, op, right, left at x, whether x satisfies the constraint); the
# constraints of CONSTRAINED_MODEL, in the order they are added.
CONSTRAINT_ROWS = [
    (2.5, "LE", 1.0, lambda x: x[0] + x[1] + x[2], lambda x: x[0] + x[1] + x[2] <= 1),
    (1.0, "EQ", 2.0, lambda x: x[0] + 2 * x[2], lambda x: x[0] + 2 * x[2] == 2),
    (0.5, "GE", 1.0, lambda x: x[1] + x[2], lambda x: x[1] + x[2] >= 1),
    # A bare penalty stands for "penalty == 0".
    (3.0, "EQ", 0.0, lambda x: x[0] * x[1], lambda x: x[0] * x[1] == 0),
]


def constrained_model():
    from kestrin.constraint import equal_to, greater_equal, less_equal, penalty
    q = kestrin.BinarySymbolGenerator().array(3)
    model = kestrin.BinaryQuadraticModel(-q[0] - 2 * q[1] - q[2])
    model += less_equal(q[0] + q[1] + q[2], 1) * 2.5
    model += equal_to(q[0] + 2 * q[2], 2)
    model += greater_equal(q[1] + q[2], 1) * 0.5
    model += penalty(q[0] * q[1]) * 3.0
    return model


def test_constraints_are_sent_with_their_penalty_and_condition(engine):
    # The engine weighs each penalty itself and reports feasibility from the
    # condition: both are read here from the posted body, term by term, and
    # checked on every assignment against the constraints as written above.
    engine.set(solve_mode="enumerate")
    solver = kestrin.Solver(VolmoraClient(url=engine.url))
    result = solver.solve(constrained_model())
    (body,) = [json.loads(r["body"]) for r in solve_requests(engine)]
    sent = body["constraints"]
    assert len(sent) == len(CONSTRAINT_ROWS)
    for c, (multiplier, op, right, left, holds) in zip(sent, CONSTRAINT_ROWS):
        assert (c["multiplier"], c["condition"]["op"], c["condition"]["right"]) == (
            multiplier, op, right)
        for x in itertools.product((0, 1), repeat=3):
            assert engine_value(c["condition"]["left"], x) == left(x), (op, x)
            p = engine_value(c["penalty"], x)
            assert p >= 0 and (p == 0) == holds(x), (op, x, p)
    # x = (0, 0, 1) is the only assignment meeting all four.
    assert [(s.values, s.energy, s.is_feasible) for s in result][:1] == [
        ({0: 0, 1: 0, 2: 1}, -1.0, True)]


def test_cubic_polynomial_is_refused_before_sending(engine, client):
    x = [BinaryPoly((i, 1.0)) for i in range(3)]
    with pytest.raises(IndexError, match="^Poly must be quadratic$"):
        client.solve(x[0] * x[1] * x[2])
    with pytest.raises(IndexError, match="^Poly must be quadratic$"):
        client.solve(IsingPoly((0, 1.0)) * IsingPoly((1, 1.0)) * IsingPoly((2, 1.0)))
    assert solve_requests(engine) == []


@pytest.mark.parametrize("replies, call, message", [
    (dict(health_status=401, health_body='{"status":"bad token"}'), "version", "status bad token"),
    (dict(health_status=401, health_body='{"status":"bad token"}'), "solve", "status: bad token"),
    (dict(health_status=502, health_body="<html></html>"), "solve", "502: Bad Gateway"),
    (dict(solve_status=400, solve_body='{"error":"too large"}'), "solve", "too large"),
    (dict(solve_status=503, solve_body="{}"), "solve", "503"),
    (dict(solve_status=200, solve_body=""), "solve",
     "Response json parse failed: The document is empty."),
])
def test_service_errors(engine, client, replies, call, message):
    engine.set(**replies)
    with pytest.raises(RuntimeError) as info:
        client.version if call == "version" else client.solve(BinaryPoly((0, 1.0)))
    assert str(info.value) == message


def test_unreachable_engine_and_bad_url():
    c = VolmoraClient(url="http://127.0.0.1:9")  # discard port: nothing listens
    with pytest.raises(RuntimeError, match="^Connection failed$"):
        c.solve(BinaryPoly(1.0))
    c.url = "http://127.0.0.1/a?b"
    with pytest.raises(ValueError, match=r"^Invalid URL: http://127.0.0.1/a\?b$"):
        c.version


def test_version(engine, client):
    engine.set(health_body='{"version":"3.2.1"}')
    assert client.version == "3.2.1"
    engine.set(health_body='{"status":"ok"}')
    assert client.version == ""


def test_service_message_becomes_a_runtime_warning(engine, client):
    engine.set(solve_body='{"energies":[1.0],"message":"penalties adjusted"}')
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = client.solve(BinaryPoly(1.0))
    assert [str(w.message) for w in caught] == ["penalties adjusted"]
    assert caught[0].category is RuntimeWarning and caught[0].filename == __file__
    assert len(result) == 1
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="^penalties adjusted$"):
            client.solve(BinaryPoly(1.0))
    engine.set(solve_body='{"energies":[1.0],"message":""}')
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        client.solve(BinaryPoly(1.0))


def test_dumps(engine, client, tmp_path):
    reply = '{"energies": [2.0]}\n'
    engine.set(solve_body=reply)
    client.write_request_data = str(tmp_path / "request.json")
    client.write_response_data = str(tmp_path / "response.json")
    client.solve(BinaryPoly((0, 1.0)))
    body = solve_requests(engine)[0]["body"]
    assert (tmp_path / "request.json").read_text() == body
    assert (tmp_path / "response.json").read_text() == reply
    assert "secret-token" not in body

    client.write_request_data = ""
    client.write_response_data = ""
    assert client.write_request_data == ""
    os.remove(tmp_path / "request.json")
    client.solve(BinaryPoly((0, 1.0)))
    assert sorted(os.listdir(tmp_path)) == ["response.json"]

    client.write_response_data = str(tmp_path / "missing" / "r.json")
    with pytest.raises(RuntimeError, match="^Failed to write file: .*r.json$"):
        client.solve(BinaryPoly((0, 1.0)))


def test_ctrl_c_ends_a_waiting_solve(engine, client):
    engine.set(solve_delay=15.0)
    # The client holds the interpreter lock while it waits: the signal must come
    # from another process, once the engine has the request (so the wait runs).
    killer = subprocess.Popen([sys.executable, "-c", KILL_WHEN_SOLVING, str(engine.port),
                               str(os.getpid())])
    start = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt, match="^KeyboardInterrupt$"):
            client.solve(BinaryPoly((0, 1.0)))
    finally:
        killer.wait(timeout=10)
    assert time.monotonic() - start < 10
    # Python's own handler is back.
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)
