"""The client result classes, read through results of the annealing-engine client."""

import gc
import json
import math

import pytest

import kestrin
from kestrin import BinaryPoly
from kestrin.client import ClientSolution, VolmoraClient

from fake_services.process import FakeEngine, service_fixture

REPLY = {
    "energies": [-3.0, -2.5, 1.0],
    "spins": [[1, 0, 1], [0, 1, 1], [0, 0, 0]],
    "feasibilities": [True, 1, False],
    "execution_time": {"annealing_time": 999.9, "queue_time": 2, "cpu_time": 3.5,
                       "time_stamps": [1.5, 900]},
    "execution_parameters": {"timeout": 1000, "num_gpus": 2, "num_iterations": 40,
                             "penalty_calibration": True, "penalty_multipliers": [1.0, 2.5],
                             "version": "v2.0"},
}


engine = service_fixture(FakeEngine)


def solve(engine, reply):
    engine.set(solve_body=json.dumps(reply))
    return VolmoraClient(url=engine.url).solve(BinaryPoly((0, 1.0)))


def triple(s):
    return (s.values, s.energy, s.frequency)


def test_indexing_slicing_iteration(engine):
    r = solve(engine, REPLY)
    expected = [([1, 0, 1], -3.0, 1), ([0, 1, 1], -2.5, 1), ([0, 0, 0], 1.0, 1)]
    assert len(r) == 3
    assert [triple(s) for s in r] == expected
    assert [triple(s) for s in r.solutions] == expected
    assert triple(r[True]) == expected[1]
    assert [triple(s) for s in r[::-1]] == expected[::-1]
    assert r[1:1] == [] and [triple(s) for s in r[-1:]] == [expected[2]]
    assert all(type(s) is ClientSolution for s in r[:])
    with pytest.raises(IndexError) as info:
        r[3]
    assert str(info.value) == ""
    for bad in (-1, 1.0, "0"):
        with pytest.raises(TypeError):
            r[bad]
    with pytest.raises(ValueError):
        r[::0]
    it = iter(r)
    assert len(list(it)) == 3
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)


def test_copies_and_views(engine):
    r = solve(engine, REPLY)
    copy = r[0]
    view = r.solutions[0]
    assert triple(copy) == triple(view)
    values = view.values
    values.append(7)
    assert view.values == [1, 0, 1]
    timing, first, it = r.timing, r.solutions[2], iter(r)
    params = r.execution_parameters
    del r
    gc.collect()
    assert timing() == 999.9 and first.values == [0, 0, 0] and next(it).energy == -3.0
    assert params.version == "v2.0"
    with pytest.raises(AttributeError):
        first.energy = 0.0
    with pytest.raises(AttributeError):
        timing.cpu_time = 0.0


def test_timing_parameters_and_feasibilities(engine):
    r = solve(engine, REPLY)
    t = r.timing
    assert (t.annealing_time, t.queue_time, t.cpu_time) == (999.9, 2.0, 3.5)
    assert t.time_stamps == [1.5, 900.0] and all(type(x) is float for x in t.time_stamps)
    assert t() == 999.9 and r.annealing_time_ms == 999
    p = r.execution_parameters
    assert (p.timeout, p.num_gpus, p.num_iterations, p.penalty_calibration) == (1000.0, 2, 40, True)
    assert p.penalty_multipliers == [1.0, 2.5] and p.version == "v2.0"
    assert r.feasibilities == [True, False, False]
    assert isinstance(p, kestrin.client.VolmoraClientResultExecutionParameters)


def test_empty_and_partial_results(engine):
    r = solve(engine, {"execution_time": [1], "execution_parameters": {"num_gpus": 2.0}})
    assert len(r) == 0 and not r and r.solutions == [] and list(r) == [] and r[:] == []
    with pytest.raises(IndexError):
        r[0]
    assert r.timing() == 0.0 and r.timing.time_stamps == [] and r.annealing_time_ms == 0
    assert r.execution_parameters.num_gpus == 0 and r.feasibilities == []
    r = solve(engine, {"energies": [1.5, 2.5], "spins": [[0, 1]]})
    assert [triple(s) for s in r] == [([0, 1], 1.5, 1), ([], 2.5, 1)]
    r = solve(engine, {"spins": [[1]]})
    assert math.isnan(r[0].energy)


def test_docstrings():
    assert ClientSolution.__doc__ == (
        "A class that provides infomation about the physical model solution obtained by the client.")
    assert ClientSolution.values.__doc__.startswith("A list of the values of variables for the solution.")
    assert kestrin.client.VolmoraClientResult.annealing_time_ms.__doc__ == (
        "[Deprecated] The annealing time in a given job, measured in milliseconds.\n\n"
        ":type: :obj:`int`\n")
    assert "\u200b\u200bthat" in kestrin.client.VolmoraClientResult.feasibilities.__doc__
