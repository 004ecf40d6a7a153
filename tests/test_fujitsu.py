import itertools
import json
import os
import signal
import subprocess
import sys
import time
import urllib.request

import pytest

import kestrin
from kestrin import (BinaryIntMatrix, BinaryIntPoly, BinaryMatrix, BinaryPoly,
                     BinarySymbolGenerator, IsingIntMatrix, IsingMatrix, IsingPoly, Solver)
from kestrin import client as kc

from fake_services.process import FakeDA, service_fixture
from test_interrupt import sent

# (class name without "Client", endpoint version, doc name)
VARIANTS = [
    ("FujitsuDAPTSolver", 1, "FujitsuDAPTSolver"),
    ("FujitsuDA2PTSolver", 2, "FujitsuDA2PTSolver"),
    ("FujitsuDASolverExpert", 1, "FujitsuDASolver expert mode"),
    ("FujitsuDA2SolverExpert", 2, "FujitsuDA2Solver expert mode"),
    ("FujitsuDAMixedModeSolver", 1, "FujitsuDAMixedModeSolver"),
    ("FujitsuDA2MixedModeSolver", 2, "FujitsuDA2MixedModeSolver"),
    ("FujitsuDASolver", 1, "FujitsuDASolver"),
    ("FujitsuDA2Solver", 2, "FujitsuDA2Solver"),
]
CLIENTS = [getattr(kc, name + "Client") for name, _, _ in VARIANTS]
V1_CLIENTS = [c for c, (_, v, _) in zip(CLIENTS, VARIANTS) if v == 1]
V2_CLIENTS = [c for c, (_, v, _) in zip(CLIENTS, VARIANTS) if v == 2]

# Properties of each parameter class, in registration order.
PROPERTIES = {
    "FujitsuDAPTSolver": ["solution_mode", "number_iterations", "guidance_config",
                          "number_replicas", "offset_increase_rate"],
    "FujitsuDA2PTSolver": ["solution_mode", "number_iterations", "guidance_config",
                           "number_replicas", "offset_increase_rate",
                           "maximum_replica_temperature"],
    "FujitsuDASolverExpert": ["solution_mode", "number_iterations", "guidance_config",
                              "expert_mode", "noise_model", "number_runs", "offset_increase_rate",
                              "temperature_decay", "temperature_interval", "temperature_start",
                              "temperature_mode"],
    "FujitsuDA2SolverExpert": ["solution_mode", "number_iterations", "guidance_config",
                               "expert_mode", "number_runs", "offset_increase_rate",
                               "temperature_decay", "temperature_interval", "temperature_start",
                               "temperature_mode"],
    "FujitsuDAMixedModeSolver": ["solution_mode", "number_iterations", "guidance_config",
                                 "noise_model", "number_runs", "offset_increase_rate",
                                 "temperature_decay", "temperature_interval",
                                 "temperature_start", "temperature_mode"],
    "FujitsuDA2MixedModeSolver": ["solution_mode", "number_iterations", "guidance_config",
                                  "number_runs", "offset_increase_rate", "temperature_decay",
                                  "temperature_interval", "temperature_start",
                                  "temperature_mode"],
    "FujitsuDASolver": ["solution_mode", "number_iterations", "guidance_config", "number_runs"],
    "FujitsuDA2Solver": ["solution_mode", "number_iterations", "guidance_config", "number_runs"],
}


service = service_fixture(FakeDA)


@pytest.fixture
def da(service):
    service.set()
    return service


def solve_bodies(service):
    return [json.loads(r["body"]) for r in service.requests() if r["path"].endswith("qubo/solve")]


def brute_force(energy, n):
    return min(energy(x) for x in itertools.product((0, 1), repeat=n))


# --- classes ------------------------------------------------------------------

def test_families_are_declared_once_each():
    for name, _, _ in VARIANTS:
        for suffix in ("ClientParameters", "Client", "ClientResult", "ClientResultTiming",
                       "ClientResultTimingDetailed"):
            assert isinstance(getattr(kc, name + suffix), type)
    assert isinstance(kc.ClientSolution, type)
    names = [n for n in dir(kc) if n.startswith("FujitsuDA") and "3" not in n and "4" not in n]
    assert len(names) == 40


@pytest.mark.parametrize("cls", CLIENTS)
def test_client_defaults_and_settings(cls):
    c = cls()
    assert c.token == "" and c.url.startswith("https://") and c.url.endswith("/da")
    assert (c.proxy, c.write_request_data, c.write_response_data) == (None, None, None)
    assert c.version == "v2"
    assert c.num_bits == (1024 if cls in V1_CLIENTS else 8192)
    assert cls(url="").url == c.url
    with pytest.raises(ValueError, match="^url is empty.$"):
        c.url = ""
    with pytest.raises(ValueError, match="^token is not provided.$"):
        c.token = ""
    assert c.url == cls().url and c.token == ""
    c.proxy = ""
    c.write_request_data = ""
    assert (c.proxy, c.write_request_data) == ("", "")
    with pytest.raises(TypeError):
        c.proxy = None
    with pytest.raises(AttributeError):
        c.parameters = c.parameters
    k = cls(token="t", url="http://h/da", proxy="http://p:8080")
    assert (k.token, k.url, k.proxy) == ("t", "http://h/da", "http://p:8080")


@pytest.mark.parametrize("name", list(PROPERTIES))
def test_parameter_classes(name):
    cls = getattr(kc, name + "ClientParameters")
    props = [k for k, v in vars(cls).items() if isinstance(v, property)]
    assert props == PROPERTIES[name]
    with pytest.raises(TypeError, match=f"kestrin.client.{name}ClientParameters: "
                                        "No constructor defined!"):
        cls()
    p = getattr(kc, name + "Client")().parameters
    for prop in PROPERTIES[name]:
        assert getattr(p, prop) == (True if prop == "expert_mode" else None)
    if "expert_mode" in PROPERTIES[name]:
        with pytest.raises(AttributeError):
            p.expert_mode = False
    else:
        assert not hasattr(p, "expert_mode")


def test_parameter_conversions():
    c = kc.FujitsuDAMixedModeSolverClient()
    p = c.parameters
    for text in ("quick", "Quick", "QUICK"):
        p.solution_mode = text
        assert p.solution_mode == "QUICK"
    for text in ("QUICK ", "", "FAST"):
        with pytest.raises(IndexError, match="bimap<>: invalid key"):
            p.solution_mode = text
    assert p.solution_mode == "QUICK"
    p.temperature_mode = "inverse_root"
    p.noise_model = "gibbs"
    assert (p.temperature_mode, p.noise_model) == ("INVERSE_ROOT", "GIBBS")
    with pytest.raises(IndexError):
        c.parameters.temperature_mode = "slow"

    p.number_iterations = 2147483647
    assert p.number_iterations == 2147483647
    for bad in (2147483648, 5.0, None, "1"):
        with pytest.raises(TypeError):
            p.number_iterations = bad
    p.number_iterations = -1
    assert c.parameters.number_iterations == -1  # no range check; the client's own record
    p.temperature_start = 100
    assert p.temperature_start == 100.0
    with pytest.raises(TypeError):
        p.temperature_start = "1"
    with pytest.raises(TypeError):
        p.offset_increase_rate = 0.1  # an int on the version-1 classes
    p2 = kc.FujitsuDA2MixedModeSolverClient().parameters
    p2.offset_increase_rate = 0.1
    assert p2.offset_increase_rate == 0.10000000149011612  # single precision

    p.guidance_config = {}
    assert p.guidance_config == {}
    p.guidance_config = {"a": True}
    read = p.guidance_config
    read["a"] = False
    read["b"] = True
    assert p.guidance_config == {"a": True}
    p.guidance_config = {"1": 0, "2": None, "3": 5}
    assert p.guidance_config == {"1": False, "2": False, "3": True}  # replaced, not merged
    for bad in ({1: True}, {"1": "yes"}, None, [("1", True)]):
        with pytest.raises(TypeError):
            p.guidance_config = bad
    assert p.guidance_config == {"1": False, "2": False, "3": True}


def test_parameters_keep_the_client_alive():
    p = kc.FujitsuDA2PTSolverClient(token="t").parameters
    p.number_replicas = 26
    assert p.number_replicas == 26


def test_docstrings():
    assert kc.FujitsuDASolverExpertClient.__doc__ == \
        "A class for using FujitsuDASolver expert mode."
    assert kc.FujitsuDASolverExpertClientResultTiming.__doc__ == (
        "A class that provides time-related information about "
        ":obj:`~kestrin.client.FujitsuDASolverExpertClient`.")
    assert "FujitsuDASolver expert mode" in kc.FujitsuDASolverExpertClientResult.status.__doc__
    assert "FujitsuDASolver expert mode" in \
        kc.FujitsuDASolverExpertClientResultTiming.solve_time.__doc__
    assert kc.FujitsuDAPTSolverClient.parameters.__doc__ == (
        "The parameters of :obj:`~kestrin.client.FujitsuDAPTSolverClient`.\n\n"
        ":type: :obj:`~kestrin.client.FujitsuDAPTSolverClientParameters`")
    assert not kc.FujitsuDA2SolverClient.solve.__doc__  # no generated signatures
    assert "token" in kc.FujitsuDA2SolverClient.__init__.__doc__
    gc = kc.FujitsuDA2SolverClientParameters.guidance_config.__doc__
    assert gc.count("FujitsuDA2SolverClient") == 4 and "x" * 64 in gc
    assert kc.FujitsuDASolverClientParameters.number_runs.__doc__.endswith(
        ":type: :obj:`int`\n")
    assert kc.FujitsuDAPTSolverClientParameters.offset_increase_rate.__doc__.endswith(
        ":type: :obj:`int`")
    sm = kc.FujitsuDAPTSolverClientParameters.solution_mode.__doc__
    assert "FujitsuDAPTSolverClientParameters.number_replicas" in sm


# --- solving ------------------------------------------------------------------

@pytest.mark.parametrize("cls", CLIENTS)
def test_solve_polynomial_on_every_variant(da, cls):
    gen = BinarySymbolGenerator()
    q = gen.array(3)
    f = 2 * q[0] * q[1] - q[0] - q[2] + 1
    c = cls(token="key", url=da.url)
    c.parameters.number_iterations = 1000
    c.parameters.guidance_config = {"0": True}
    result = c.solve(f)
    assert isinstance(result, getattr(kc, type(c).__name__ + "Result"))
    best = brute_force(lambda x: 2 * x[0] * x[1] - x[0] - x[2] + 1, 3)
    assert result[0].energy == best == -1.0
    assert q.decode(result[0].values).tolist() == [1.0, 0.0, 1.0]
    assert len(result) == 8
    body = solve_bodies(da)[-1]
    (key, params), = [(k, v) for k, v in body.items() if k != "binary_polynomial"]
    assert params["number_iterations"] == 1000 and params["guidance_config"] == {"0": True}
    assert key.startswith("fujitsuDA")
    assert result.solver_input_parameters["number_iterations"] == "1000"
    paths = [r["path"] for r in da.requests()]
    if cls in V1_CLIENTS:
        assert result.status == "Done"
        assert paths == ["/da/v1/healthcheck", "/da/v1/qubo/solve"]
    else:
        assert result.status == "Deleted"
        assert paths[:2] == ["/da/v1/healthcheck", "/da/v2/async/qubo/solve"]
        assert paths[-1].startswith("/da/v2/async/jobs/result/job-")
        assert paths.count("/da/v1/healthcheck") == 3  # submit and two result fetches
    for r in da.requests():
        assert r["api_key"] == "key" and r["accept"] == "application/json"
        assert r["accept_encoding"] == ""


@pytest.mark.parametrize("cls", [kc.FujitsuDASolverClient, kc.FujitsuDA2SolverClient])
def test_solve_inputs_and_constants(da, cls):
    c = cls(token="key", url=da.url)
    gen = BinarySymbolGenerator()
    x = gen.array(2)
    # The constant term travels in the body; nothing more is added.
    assert c.solve(x[0] - x[1] + 3)[0].energy == 2.0
    m = BinaryMatrix([[1.0, -2.0], [0.0, -1.0]])
    assert c.solve(m)[0].energy == -2.0
    assert c.solve(m, 2.5)[0].energy == c.solve(matrix=m, constant=2.5)[0].energy == 0.5
    assert c.solve(BinaryIntMatrix([[1, -2], [0, -1]]), 7)[0].energy == 5.0
    with pytest.raises(TypeError):
        c.solve(BinaryIntMatrix([[1]]), 0.5)
    with pytest.raises(TypeError):
        c.solve(poly=x[0] + x[1])

    # Ising inputs come back as spins with their Ising energies.
    s0, s1 = IsingPoly((0, 1.0)), IsingPoly((1, 1.0))
    r = c.solve(s0 * s1 + 0.5 * s0)
    assert r[0].values == [-1, 1] and r[0].energy == -1.5
    assert all(v in (-1, 1) for s in r for v in s.values)
    im = IsingMatrix([[0.5, 1.0], [0.0, 0.0]])
    best = min(0.5 * a + a * b for a in (-1, 1) for b in (-1, 1))
    r = c.solve(im, 1.0)
    assert r[0].energy == best + 1.0 and r[0].values == [-1, 1]
    r = c.solve(IsingIntMatrix([[1, 2], [0, 0]]), 3)
    assert r[0].energy == min(a + 2 * a * b for a in (-1, 1) for b in (-1, 1)) + 3


def test_result_sequence_timing_and_status(da):
    c = kc.FujitsuDAPTSolverClient(token="key", url=da.url)
    gen = BinarySymbolGenerator()
    x = gen.array(2)
    result = c.solve(x[0] + 2 * x[1])
    n = len(result)
    assert n == 4 and len(result.solutions) == n and len(list(result)) == n
    with pytest.raises(IndexError):
        result[n]
    with pytest.raises(TypeError):
        result[-1]
    assert [s.energy for s in result[1:3]] == [result[1].energy, result[2].energy]
    assert [s.energy for s in result[::-1]] == [s.energy for s in result][::-1]
    assert result[1:1] == []
    energies = [s.energy for s in result]
    assert energies == sorted(energies)
    t = result.timing
    assert (t.cpu_time, t.queue_time, t.solve_time, t.total_elapsed_time) == (5, 2, 12, 20)
    assert t() == 12.0 and isinstance(t(), float) and result.annealing_time_ms == 12
    detailed = t.detailed
    del result, t
    assert detailed.anneal_time == 3  # keeps the result alive

    result = c.solve(x[0])
    params = result.solver_input_parameters
    params["x"] = "y"
    assert "x" not in result.solver_input_parameters
    result.status = "deleted"
    assert result.status == "Deleted"
    result.status = "DONE"
    assert result.status == "Done"
    with pytest.raises(IndexError, match="bimap<>: invalid key"):
        result.status = "Running"
    assert result.status == "Done"


def test_dumps_errors_and_request_limit(da, tmp_path):
    c = kc.FujitsuDASolverClient(token="key", url=da.url)
    c.write_request_data = str(tmp_path / "request.json")
    gen = BinarySymbolGenerator()
    x = gen.array(2)
    da.set(request_limits=1)  # the synchronous POST is repeated once
    c.solve(x[0] * x[1])
    bodies = solve_bodies(da)
    assert len(bodies) == 2 and bodies[0] == bodies[1]
    assert json.loads((tmp_path / "request.json").read_text()) == bodies[0]

    da.set(solve_status=400,
           solve_body=json.dumps({"error": {"code": "E7", "title": "Bad", "message": "no"}}))
    with pytest.raises(RuntimeError, match="^E7 Bad: no$"):
        c.solve(x[0])
    da.set(solve_body="words")
    with pytest.raises(RuntimeError, match="Response json parse failed: Invalid value."):
        c.solve(x[0])
    da.set(solve_body=json.dumps({"qubo_solution": {}, "status": "Running"}))
    with pytest.raises(ValueError, match="has neither Done nor Delete; Running"):
        c.solve(x[0])
    with pytest.raises(IndexError, match="Poly must be quadratic"):
        c.solve(x[0] * x[1] * gen.array(1)[0])

    c2 = kc.FujitsuDA2SolverClient(token="key", url=da.url)
    c2.write_response_data = str(tmp_path / "response.json")
    da.set(running_polls=2)
    r = c2.solve(x[0] - x[1])
    assert r.status == "Deleted"
    assert json.loads((tmp_path / "response.json").read_text())["status"] == "Deleted"
    closed = kc.FujitsuDA2SolverClient(token="key", url="http://127.0.0.1:1/da")
    with pytest.raises(RuntimeError, match="^Health Check failed: Connection failed$"):
        closed.solve(x[0])


# Sends SIGINT to the process argv[2] in the pause after the 8th result poll
# that the service at port argv[1] received (from the 8th on the pauses last a
# second; bounded) and prints what the service had received just before.
KILL_WHEN_POLLING = """
import json, os, signal, sys, time, urllib.request
port, pid = sys.argv[1], int(sys.argv[2])

def received():
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/_requests", timeout=5) as r:
        return json.loads(r.read())

for _ in range(400):
    if sum(q["method"] == "DELETE" for q in received()) >= 8:
        break
    time.sleep(0.02)
time.sleep(0.2)
before = received()
os.kill(pid, signal.SIGINT)
print(json.dumps(before))
"""


def interrupted_while_polling(service, solve):
    """Calls `solve()`, which must end in KeyboardInterrupt from a SIGINT sent
    in a pause between result polls; returns what `service` had received when
    the signal was sent, once any request sent after it has had time to come."""
    killer = subprocess.Popen([sys.executable, "-c", KILL_WHEN_POLLING, str(service.port),
                               str(os.getpid())], stdout=subprocess.PIPE, text=True)
    try:
        with pytest.raises(KeyboardInterrupt, match="^KeyboardInterrupt$"):
            solve()
    finally:
        out, _ = killer.communicate(timeout=20)
    time.sleep(0.3)
    at_signal = json.loads(out)
    # Else the killer gave up on the 8th poll and the signal missed the pauses.
    assert sum(r["method"] == "DELETE" for r in at_signal) >= 8, sent(at_signal)
    return at_signal


def listed_jobs(url):
    """The job ids the service lists at its job-list route `url`."""
    with urllib.request.urlopen(url, timeout=5) as reply:
        return [job["job_id"] for job in json.loads(reply.read())["job_status_list"]]


def polled_job(requests):
    """The id of the job whose result was polled."""
    ids = {r["path"].rsplit("/", 1)[1] for r in requests if r["method"] == "DELETE"}
    assert len(ids) == 1, ids
    return ids.pop()


def test_interrupt_while_polling_leaves_the_job(da):
    da.set(running_polls=30)  # a missed signal ends the job in ~25 s rather than never
    c = kc.FujitsuDA2SolverClient(token="key", url=da.url)
    start = time.monotonic()
    at_signal = interrupted_while_polling(da, lambda: c.solve(BinaryPoly((0, 1.0))))
    assert time.monotonic() - start < 20
    # Nothing is sent after the interrupt: the job stays listed on the service.
    assert sent(da.requests()) == sent(at_signal)
    assert polled_job(at_signal) in listed_jobs(da.url + "/v2/async/jobs")
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)


# --- the solver ---------------------------------------------------------------

def test_solver_folds_constraints_into_the_problem(da):
    gen = BinarySymbolGenerator()
    q = gen.array(3)
    model = kestrin.BinaryQuadraticModel(q[0] + 2 * q[1] - 3 * q[2],
                                         kestrin.constraint.one_hot(q[0] + q[1] + q[2]))
    client = kc.FujitsuDA2MixedModeSolverClient(token="key", url=da.url)
    solver = Solver(client)
    result = solver.solve(model)
    assert isinstance(solver.client_result, kc.FujitsuDA2MixedModeSolverClientResult)
    assert solver.client_result.status == "Deleted"
    assert result[0].energy == -3.0 and result[0].is_feasible
    assert all(s.is_feasible for s in result)
    assert solver.execution_time == 12
    body = solve_bodies(da)[0]
    # Objective plus the one-hot penalty: every pair of variables is coupled.
    assert sum(1 for t in body["binary_polynomial"]["terms"]
               if len(t.get("polynomials", [])) == 2) == 3

    copy = Solver(solver)
    assert isinstance(copy.client, kc.FujitsuDA2MixedModeSolverClient)
    solver.client = kc.FujitsuDAPTSolverClient(token="key", url=da.url)
    assert solver.client_result is None
    assert isinstance(solver.client, kc.FujitsuDAPTSolverClient)


def test_solver_size_limit():
    gen = BinarySymbolGenerator()
    q = gen.array(1025)
    solver = Solver(kc.FujitsuDASolverClient(token="key", url="http://127.0.0.1:1/da"))
    with pytest.raises(IndexError, match="^The problem size is 1025 and exceeds the maximum "
                                         "number of bits of 1024$"):
        solver.solve(kestrin.sum_poly(q))
    assert solver.client_result is None
