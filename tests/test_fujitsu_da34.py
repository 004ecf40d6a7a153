import json
import os
import signal
import time
import re

import numpy as np
import pytest

import kestrin as k
from kestrin import BinarySymbolGenerator, IsingSymbolGenerator, Solver
from kestrin.client import (FujitsuDA3SolverClient, FujitsuDA3SolverClientParameters,
                            FujitsuDA3SolverClientResult, FujitsuDA4SolverClient,
                            FujitsuDA4SolverClientParameters, FujitsuDA4SolverClientResult)
from kestrin.constraint import equal_to, less_equal, one_hot

from fake_services.process import FakeDA34Service, service_fixture
from test_fujitsu import interrupted_while_polling, listed_jobs, polled_job, sent

CLIENTS = [FujitsuDA3SolverClient, FujitsuDA4SolverClient]


service = service_fixture(FakeDA34Service)


@pytest.fixture
def fresh(service):
    service.set()
    return service


def posted(service):
    """The JSON bodies of the job submissions."""
    return [json.loads(r["body"]) for r in service.requests() if r["method"] == "POST"]


@pytest.mark.parametrize("cls, version", [(FujitsuDA3SolverClient, "v3"),
                                          (FujitsuDA4SolverClient, "v4")])
def test_new_client_settings(cls, version):
    c = cls()
    assert c.token == ""
    assert (c.url == "") == (cls is FujitsuDA4SolverClient)
    assert c.proxy is None and c.write_request_data is None and c.write_response_data is None
    assert c.set_penalty_binary_polynomial and c.set_inequalities
    assert not c.set_one_way_one_hot_groups and not c.set_two_way_one_hot_groups
    assert c.version == version and c.num_bits == 100000
    old = c.url
    with pytest.raises(ValueError, match="url is empty"):
        c.url = ""
    assert c.url == old
    c.proxy = ""
    assert c.proxy == ""
    for value, expected in [(None, False), (2, True), (0.0, False), (np.bool_(True), True)]:
        c.set_inequalities = value
        assert c.set_inequalities is expected
    with pytest.raises(TypeError):
        c.set_inequalities = "yes"
    with pytest.raises(TypeError):
        c.proxy = None
    with pytest.raises(AttributeError):
        c.parameters = None
    with pytest.raises(AttributeError):
        c.version = "v9"
    assert cls(url="").url == old


def test_parameters_are_the_clients_own():
    c = FujitsuDA3SolverClient()
    p = c.parameters
    assert p.time_limit_sec is None and p.guidance_config is None
    p.time_limit_sec = 5000  # V3 sends what it is given
    p.num_run = -1
    p.penalty_auto_mode = True
    p.target_energy = 3
    assert c.parameters.time_limit_sec == 5000 and c.parameters.penalty_auto_mode == 1
    assert isinstance(c.parameters.target_energy, float)
    for bad in [None, "1", 1.5, 2 ** 64]:
        with pytest.raises(TypeError):
            p.time_limit_sec = bad
    assert p.time_limit_sec == 5000
    p.guidance_config = {"0": True, "1": 0}
    got = p.guidance_config
    got["0"] = False
    assert p.guidance_config == {"0": True, "1": False}
    with pytest.raises(TypeError):
        p.fixed_config = {0: True}
    with pytest.raises(AttributeError):
        p.unknown = 1
    with pytest.raises(TypeError, match="No constructor defined"):
        FujitsuDA3SolverClientParameters()
    del c
    assert p.time_limit_sec == 5000  # the parameters keep their client alive


def test_v4_parameters_check_their_range():
    p = FujitsuDA4SolverClient().parameters
    p.time_limit_sec = 3600
    for name, bad, message in [("time_limit_sec", 0, "time_limit_sec must be between 1 and 3600"),
                               ("num_group", 17, "num_group must be between 1 and 16"),
                               ("penalty_coef", 0, "penalty_coef must be >= 1"),
                               ("internal_penalty", 2, "internal_penalty must be 0 or 1"),
                               ("num_run", False, "num_run must be between 1 and 1024"),
                               ("target_energy", float("inf"),
                                "target_energy must be between -2^126 and 2^126")]:
        with pytest.raises(ValueError, match=re.escape(message)):
            setattr(p, name, bad)
    assert p.time_limit_sec == 3600 and p.num_group is None
    p.internal_penalty = True
    assert p.internal_penalty == 1
    with pytest.raises(TypeError, match="No constructor defined"):
        FujitsuDA4SolverClientParameters()


@pytest.mark.parametrize("cls", CLIENTS)
def test_solve_inputs_and_result(fresh, cls, tmp_path):
    c = cls(token="tok", url=fresh.url)
    c.parameters.time_limit_sec = 1
    c.write_response_data = str(tmp_path / "response.json")
    q = BinarySymbolGenerator().array(3)
    f = 2 * q[0] * q[1] - q[0] - q[2] + 1
    r = c.solve(f)
    assert isinstance(r, FujitsuDA3SolverClientResult if cls is FujitsuDA3SolverClient
                      else FujitsuDA4SolverClientResult)
    assert [s.values for s in r][0] == [1, 0, 1] and r[0].energy == -1.0
    assert len(r) == 3 and r.status == "Deleted"
    assert r.annealing_time_ms == 12 == r.timing.solve_time and r.timing() == 12.0
    assert r.timing.total_elapsed_time == 15
    assert r.penalty_energy == [None, None, None]
    assert [p.time for p in r.progress] == [0.25, 0.5, 0.75]
    assert r.progress[0] is not r.progress[0]
    with pytest.raises(IndexError):
        r[3]
    with pytest.raises(TypeError):
        r[-1]
    assert [s.values for s in r[::-1]] == [s.values for s in r.solutions][::-1]
    assert r[5:9] == []
    version = c.version
    assert [x["method"] + " " + x["path"] for x in fresh.requests()] == [
        "GET /da/v1/healthcheck", f"POST /da/{version}/async/qubo/solve",
        f"DELETE /da/{version}/async/jobs/result/job-{posted_id(fresh)}",
        f"DELETE /da/{version}/async/jobs/result/job-{posted_id(fresh)}"]
    assert all(x["api_key"] == "tok" and x["accept"] == "application/json"
               for x in fresh.requests())
    body = posted(fresh)[0]
    assert body["fujitsuDA3"] == {"time_limit_sec": 1}
    assert json.loads((tmp_path / "response.json").read_text())["status"] == "Deleted"

    # Ising input: spins; matrices with their constant.
    s = IsingSymbolGenerator().array(2)
    assert {v for x in c.solve(s[0] * s[1]) for v in x.values} <= {-1, 1}
    m = k.IsingMatrix(2)
    m[0, 1] = 1.0
    assert {v for x in c.solve(m) for v in x.values} <= {-1, 1}
    fresh.set()
    b = k.BinaryIntMatrix(2)
    b[0, 1] = 1
    c.solve(matrix=b, constant=3)
    assert {"c": 3} in posted(fresh)[0]["binary_polynomial"]["terms"]
    with pytest.raises(TypeError):
        c.solve(poly=f)
    with pytest.raises(IndexError, match="Poly must be quadratic"):
        c.solve(q[0] * q[1] * q[2])


def posted_id(service):
    return [x["path"] for x in service.requests() if x["method"] == "DELETE"][0].split("-")[-1]


@pytest.mark.parametrize("cls", CLIENTS)
def test_constraints_travel_beside_the_objective(fresh, cls):
    c = cls(token="tok", url=fresh.url)
    c.set_one_way_one_hot_groups = True
    q = BinarySymbolGenerator().array(4)
    f = q[0] * q[3] - 2 * q[1]
    terms = k.BinaryConstraints([one_hot(q[0] + q[1] + q[2]) * 1.0,
                                 less_equal(q[1] + q[3], 1) * 5.0])
    r = c.solve(f, terms)
    body = posted(fresh)[0]
    assert list(body) == ["fujitsuDA3", "inequalities", "binary_polynomial",
                          "penalty_binary_polynomial"]
    assert body["fujitsuDA3"]["one_way_one_hot_groups"] == {"numbers": [3]}
    assert [e["lambda"] for e in body["inequalities"]] == [5]
    assert r[0].values[:3].count(1) == 1
    assert r.penalty_energy[0] == 0.0

    s = IsingSymbolGenerator().array(2)
    fresh.set()
    r = c.solve(s[0] * s[1], k.IsingConstraints([equal_to(s[0] + s[1], 0) * 1.0]))
    assert {v for x in r for v in x.values} <= {-1, 1}
    assert "one_way_one_hot_groups" not in posted(fresh)[0]["fujitsuDA3"]


def test_v4_refuses_both_group_kinds(fresh):
    c = FujitsuDA4SolverClient(token="tok", url=fresh.url)
    c.set_one_way_one_hot_groups = True
    c.set_two_way_one_hot_groups = True
    q = BinarySymbolGenerator().array(2)
    with pytest.raises(RuntimeError, match="cannot be specified at the same time"):
        c.solve(q[0] * q[1], k.BinaryConstraints())
    assert fresh.requests() == []


@pytest.mark.parametrize("cls", CLIENTS)
def test_service_errors(fresh, cls):
    c = cls(token="tok", url=fresh.url)
    q = BinarySymbolGenerator().array(2)
    fresh.set(solve_status=400,
              solve_body=json.dumps({"error": {"code": "E1", "title": "Bad", "message": "No"}}))
    with pytest.raises(RuntimeError, match="^E1 Bad: No$"):
        c.solve(q[0] * q[1])
    fresh.set(health_status=503, health_body="down")
    with pytest.raises(RuntimeError, match="^Health Check failed: 503: Service Unavailable$"):
        c.solve(q[0] * q[1])
    assert [x["method"] for x in fresh.requests()] == ["GET"]
    fresh.set(result_body=json.dumps({"status": "Deleted", "message": "went wrong"}))
    with pytest.raises(RuntimeError, match="^went wrong$"):
        c.solve(q[0] * q[1])
    fresh.set(result_body=json.dumps({"status": "Deleted", "qubo_solution": {
        "result_status": True, "solutions": [{"energy": "1", "frequency": 1,
                                             "configuration": {}}]}}))
    with pytest.raises(ValueError, match=r'QuboResponse\["energy"\] is missing'):
        c.solve(q[0] * q[1])
    c.write_request_data = "/nonexistent-da34/request.json"
    fresh.set()
    with pytest.raises(RuntimeError, match="Failed to write file: /nonexistent-da34/"):
        c.solve(q[0] * q[1])
    assert "POST" not in [x["method"] for x in fresh.requests()]


@pytest.mark.parametrize("cls", CLIENTS)
def test_solver_holds_a_copy_and_sends_the_logical_problem(fresh, cls):
    c = cls(token="tok", url=fresh.url)
    c.parameters.time_limit_sec = 2
    solver = Solver(c)
    c.token = "changed"
    assert solver.client.token == "tok"
    assert solver.client.parameters.time_limit_sec == 2
    q = BinarySymbolGenerator().array(3)
    model = k.BinaryQuadraticModel(q[0] + q[1] + 2 * q[2],
                                   k.BinaryConstraints([one_hot(q[0] + q[1] + q[2]) * 10.0]))
    result = solver.solve(model)
    best = result[0]
    assert best.is_feasible and sum(best.values.values()) == 1
    body = posted(fresh)[0]
    # The objective goes without penalties; the constraint beside it.
    terms = body["binary_polynomial"]["terms"]
    assert sorted(t["c"] for t in terms) == [1.0, 1.0, 2.0]
    assert body["penalty_binary_polynomial"]["terms"]
    assert solver.execution_time == 12
    assert solver.client_result.status == "Deleted"

    fresh.set()
    m = k.BinaryMatrix(3)
    m[0, 0] = -1.0
    m[1, 2] = 1.0
    solver.solve(m, 3.5)
    assert {"c": 3.5} in posted(fresh)[0]["binary_polynomial"]["terms"]

    s = IsingSymbolGenerator().array(2)
    fresh.set()
    res = solver.solve(s[0] * s[1])
    assert {v for x in res for v in x.values.values()} <= {-1, 1}



@pytest.fixture(scope="module")
def too_big():
    return k.BinaryQuadraticModel(BinarySymbolGenerator().array(100001).sum())


@pytest.mark.parametrize("cls", CLIENTS)
def test_solver_refuses_too_many_variables(fresh, cls, too_big):
    solver = Solver(cls(token="tok", url=fresh.url))
    with pytest.raises(IndexError, match="^The problem size is 100001 and exceeds the maximum "
                                         "number of bits of 100000$"):
        solver.solve(too_big)
    assert fresh.requests() == []


def test_docstrings():
    for cls, v in [(FujitsuDA3SolverClient, "3"), (FujitsuDA4SolverClient, "4")]:
        assert cls.solve.__doc__.startswith("solve(*args, **kwargs)\n")
        assert f"A client class for using FujitsuDA{v}Solver." in cls.__doc__
        assert f"Fujitsu Digital Annealer V{v}" in cls.token.__doc__
        assert f"FujitsuDA{v}SolverClientResultTiming" in \
            getattr(k.client, f"FujitsuDA{v}SolverClientResult").timing.__doc__
    assert "handle constraints." in FujitsuDA4SolverClient.set_penalty_binary_polynomial.__doc__
    assert "V3" not in FujitsuDA4SolverClient.url.__doc__


@pytest.mark.parametrize("cls", CLIENTS)
def test_interrupt_during_the_wait_leaves_the_job(fresh, cls):
    fresh.set(running_polls=30)  # a missed signal ends the job in ~25 s rather than never
    c = cls(token="tok", url=fresh.url)
    q = BinarySymbolGenerator().array(2)
    at_signal = interrupted_while_polling(fresh, lambda: c.solve(q[0] * q[1]))
    # Nothing is sent after the interrupt: the job stays listed on the service.
    assert sent(fresh.requests()) == sent(at_signal)
    assert polled_job(at_signal) in listed_jobs(f"{fresh.url}/{c.version}/async/jobs")
    # Python's own handler is back.
    with pytest.raises(KeyboardInterrupt):
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(1)
