"""D-Wave sampler and Leap hybrid clients against the stand-in packages of
tests/stand_ins (the real D-Wave packages are not installed here)."""

import itertools
import math
import os
import subprocess
import sys

import pytest

import kestrin
from kestrin import (BinaryIntMatrix, BinaryMatrix, BinaryPoly, BinarySymbolGenerator,
                     IsingIntPoly, IsingMatrix, IsingPoly, Solver)
from kestrin.client import ocean
from kestrin.client.ocean import DWaveSamplerClient, LeapHybridSamplerClient

STAND_INS = os.path.join(os.path.dirname(__file__), "stand_ins")
DEFAULT_URL = "https://cloud.dwavesys.com/sapi"


@pytest.fixture
def samplers(monkeypatch):
    """The stand-in samplers module, reset, with the stand-ins importable."""
    monkeypatch.syspath_prepend(STAND_INS)
    from dwave.system import samplers as module
    module.reset()
    yield module
    module.reset()


def calls(samplers, name):
    return [args for n, args in samplers.log if n == name]


# ---------------------------------------------------------------------------
# Classes, names and docstrings
# ---------------------------------------------------------------------------

@pytest.mark.parametrize("cls", [
    ocean.DWaveSamplerClientQuantumSolverParametersOcean, ocean.DWaveSamplerClientResult,
    ocean.DWaveSamplerClientResultTiming, ocean.LeapHybridSamplerClientLeapHybridSolverParameters,
    ocean.LeapHybridSamplerClientResult, ocean.LeapHybridSamplerClientResultTiming,
])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError, match="No constructor defined"):
        cls()


def test_docstrings():
    for cls in (DWaveSamplerClient, LeapHybridSamplerClient):
        assert cls.solve.__doc__.startswith(
            "solve(*args, **kwargs)\nSolves a given polynomial or matrix model.\n\n")
        assert "solve(self" not in cls.solve.__doc__
    assert DWaveSamplerClient.num_bits.__doc__ == "N/A"
    assert LeapHybridSamplerClient.num_bits.__doc__.startswith("Maximux number")
    p = ocean.DWaveSamplerClientQuantumSolverParametersOcean
    for name in ("beta", "chains", "postprocess", "num_reads", "flux_biases"):
        doc = getattr(p, name).__doc__
        assert doc.count("For more information, see ") == 1
        assert ("Not available for Advantage_system4.1 and Advantage_system6.3." in doc) == (
            name in ("beta", "chains", "postprocess"))
    assert p.flux_biases.__doc__.endswith("\n\n")
    assert ocean.DWaveSamplerClientResultTiming.qpu_access_time.__doc__.endswith("\n")
    assert not ocean.DWaveSamplerClientResultTiming.qpu_sampling_time.__doc__.endswith("\n")
    assert DEFAULT_URL in DWaveSamplerClient.url.__doc__


# ---------------------------------------------------------------------------
# Clients and parameters
# ---------------------------------------------------------------------------

@pytest.mark.parametrize("cls, num_bits", [
    (DWaveSamplerClient, 18446744073709551615), (LeapHybridSamplerClient, 1000000)])
def test_client_defaults_and_constructor(cls, num_bits):
    c = cls()
    assert (c.token, c.url, c.proxy, c.solver) == ("", DEFAULT_URL, None, None)
    assert c.num_bits == num_bits
    c = cls("tok", url="", proxy="http://proxy:3128", solver="named")
    assert (c.token, c.url, c.proxy, c.solver, c.version) == (
        "tok", DEFAULT_URL, "http://proxy:3128", "named", "named")
    with pytest.raises(AttributeError):
        c.parameters = c.parameters
    with pytest.raises(AttributeError):
        c.num_bits = 1


def test_parameters_conversions():
    c = DWaveSamplerClient()
    p = c.parameters
    names = ["annealing_time", "answer_mode", "auto_scale", "beta", "chains", "max_answers",
             "num_reads", "num_spin_reversal_transforms", "postprocess",
             "programming_thermalization", "readout_thermalization", "anneal_offsets",
             "anneal_schedule", "initial_state", "reinitialize_state", "flux_biases",
             "flux_drift_compensation", "reduce_intersample_correlation", "h_gain_schedule"]
    assert all(getattr(p, n) is None for n in names)

    p.answer_mode = "RAW"
    assert p.answer_mode == "raw"
    for bad in ("raw ", "Histo"):
        with pytest.raises(IndexError, match="bimap<>: invalid key"):
            p.answer_mode = bad
    assert p.answer_mode == "raw"
    p.postprocess = ""
    assert p.postprocess == ""
    p.postprocess = "Optimization"
    assert p.postprocess == "optimization"
    with pytest.raises(TypeError):
        p.answer_mode = None

    p.auto_scale = None
    assert p.auto_scale is False
    p.auto_scale = 2
    assert p.auto_scale is True
    with pytest.raises(TypeError):
        p.auto_scale = "yes"

    p.num_reads = True
    assert p.num_reads == 1
    for bad in (1.0, 2 ** 31, None):
        with pytest.raises(TypeError):
            p.num_reads = bad
    with pytest.raises(ValueError, match="num_reads must be > 0"):
        p.num_reads = 0
    assert p.num_reads == 1

    p.beta = 1
    assert p.beta == 1.0 and isinstance(p.beta, float)
    with pytest.raises(ValueError, match=r"beta must be > 0.0"):
        p.beta = math.nan

    p.initial_state = [[0, 1], (3, -1)]
    assert p.initial_state == [(0, 1), (3, -1)]
    with pytest.raises(TypeError):
        p.initial_state = [(0, 1, 2)]
    with pytest.raises(TypeError):
        p.chains = "01"
    p.chains = [[0, 4], [1]]
    got = p.chains
    got[0] = [2]
    assert p.chains == [[0, 4], [1]]
    p.anneal_offsets = []
    assert p.anneal_offsets == []

    # The parameters object refers into the client and keeps it alive.
    del c
    p.num_reads = 100
    assert p.num_reads == 100


def test_hybrid_time_limit():
    c = LeapHybridSamplerClient()
    assert c.parameters.time_limit is None
    c.parameters.time_limit = 3
    assert c.parameters.time_limit == 3.0
    for bad in (0, -1, math.nan):
        with pytest.raises(ValueError, match="time_limit must be > 0"):
            c.parameters.time_limit = bad
    with pytest.raises(TypeError):
        c.parameters.time_limit = None
    assert c.parameters.time_limit == 3.0


# ---------------------------------------------------------------------------
# Discovery and sampling
# ---------------------------------------------------------------------------

def test_packages_absent_give_import_error():
    code = (
        "from kestrin.client.ocean import DWaveSamplerClient\n"
        "from kestrin import BinaryPoly, BinarySymbolGenerator\n"
        "q = BinarySymbolGenerator().array(2)\n"
        "for call in (lambda c: c.solve(q[0] * q[1]), lambda c: c.solver_names):\n"
        "    try:\n"
        "        call(DWaveSamplerClient('t'))\n"
        "    except ImportError as e:\n"
        "        print(type(e).__name__, e.name)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                         text=True, timeout=60, env=dict(os.environ, PYTHONPATH=os.pathsep.join(
                             p for p in sys.path if "stand_ins" not in p)))
    assert out.stdout.split() == ["ModuleNotFoundError", "dwave"] * 2


def test_solver_discovery(samplers):
    qpu = DWaveSamplerClient("tok")
    assert qpu.solver_names == ["Stand_in_QPU_1.0"]
    assert calls(samplers, "dwave.cloud.qpu.get_solvers") == [{"online": True}]
    hybrid = LeapHybridSamplerClient("tok", proxy="http://p")
    assert hybrid.solver_names == ["hybrid_binary_quadratic_model_version2"]
    assert calls(samplers, "dwave.cloud.hybrid.get_solvers")[-1] == {
        "online": True, "supported_problem_types__contains": "bqm"}
    assert list(calls(samplers, "dwave.cloud.hybrid.Client")[-1].items()) == [
        ("token", "tok"), ("endpoint", DEFAULT_URL), ("proxy", "http://p")]

    # Without a solver name, every read asks the service.
    assert qpu.solver == "Stand_in_QPU_1.0"
    assert qpu.version == "Stand_in_QPU_1.0"
    assert hybrid.version == "hybrid_binary_quadratic_model_version2"
    assert calls(samplers, "DWaveSampler") == [
        {"token": "tok", "endpoint": DEFAULT_URL, "proxy": None}] * 2
    qpu.solver = ""
    assert qpu.solver == "Stand_in_QPU_1.0"
    assert DWaveSamplerClient().solver is None


def test_maker_token_is_routed(samplers):
    token = "VLMDW-" + "a" * 32
    c = DWaveSamplerClient(token)
    c.solver_names
    args = calls(samplers, "dwave.cloud.qpu.Client")[-1]
    assert args["endpoint"] == "https://dwave.volmora.com/api/dwave"
    assert len(args["token"]) == 64 and args["token"] != token
    c.url = "https://elsewhere/sapi"
    c.solver_names
    args2 = calls(samplers, "dwave.cloud.qpu.Client")[-1]
    assert args2 == dict(args, endpoint="https://elsewhere/sapi")


def test_solve_builds_the_sampler_once_and_sends_dictionaries(samplers):
    c = DWaveSamplerClient("tok", solver="")
    q = BinarySymbolGenerator().array(2)
    f = 2 * q[0] * q[1] - q[0] + 5
    r = c.solve(f)
    assert [list(a.items()) for a in calls(samplers, "DWaveSampler")] == [
        [("token", "tok"), ("endpoint", DEFAULT_URL), ("proxy", None), ("solver", "")]]
    sent = calls(samplers, "sample_qubo")[0]
    assert sent["Q"] == {(0, 1): 2.0, (0, 0): -1.0}
    assert set(sent) == {"Q", "sampler"}
    assert r[0].values == [1, 0] and r[0].energy == 4.0
    assert [s.energy for s in r] == [s.energy for s in r.solutions]
    assert r.timing() == 15.999 and r.annealing_time_ms == 15
    assert r.timing.qpu_programming_time == 14000.0

    c.parameters.num_reads = 3
    c.solve(f)
    assert len(calls(samplers, "DWaveSampler")) == 1
    first, second = calls(samplers, "sample_qubo")
    assert first["sampler"] is second["sampler"] and second["num_reads"] == 3

    c.token = "tok"
    c.solve(f)
    assert len(calls(samplers, "DWaveSampler")) == 2

    spins = kestrin.IsingSymbolGenerator().array(2)
    c.solve(2 * spins[0] * spins[1] - spins[0])
    sent = calls(samplers, "sample_ising")[-1]
    assert sent["h"] == {0: -1.0} and sent["J"] == {(0, 1): 2.0}


def test_solve_sends_parameters_in_their_forms(samplers):
    c = DWaveSamplerClient("tok")
    p = c.parameters
    p.anneal_schedule = [[0.0, 0.0, 9.0], [20.0, 1.0]]
    p.initial_state = [(0, 1), (0, 0), (3, 1)]
    p.postprocess = ""
    p.answer_mode = "histogram"
    p.flux_biases = [0.5]
    c.solve(BinaryPoly(1) + kestrin.BinarySymbolGenerator().array(1)[0])
    sent = calls(samplers, "sample_qubo")[-1]
    assert sent["anneal_schedule"] == [(0.0, 0.0), (20.0, 1.0)]
    assert "initial_state" not in sent and "reinitialize_state" not in sent
    assert sent["postprocess"] == "" and sent["answer_mode"] == "histogram"
    p.reinitialize_state = False
    c.solve(BinaryPoly(1) + kestrin.BinarySymbolGenerator().array(1)[0])
    sent = calls(samplers, "sample_qubo")[-1]
    assert sent["initial_state"] == {0: 0, 3: 1} and sent["reinitialize_state"] is False
    assert [k for k in sent if k not in ("Q", "sampler")] == [
        "anneal_schedule", "answer_mode", "flux_biases", "initial_state", "reinitialize_state",
        "postprocess"]
    p.h_gain_schedule = [[1.0]]
    with pytest.raises(ValueError, match="h_gain_schedule"):
        c.solve(BinaryPoly(1) + kestrin.BinarySymbolGenerator().array(1)[0])


def test_matrix_forms_and_decoding(samplers):
    c = LeapHybridSamplerClient("tok")
    c.parameters.time_limit = 5
    m = BinaryMatrix([[1e-11, 2e-10], [0, -1.0]])
    r = c.solve(matrix=m)
    sent = calls(samplers, "sample_qubo")[-1]
    assert sent["Q"] == {(0, 1): 2e-10, (1, 1): -1.0}
    assert sent["time_limit"] == 5.0
    assert len(r) == 1 and r[0].energy == -1.0
    r = c.solve(m, 2)
    assert r[0].energy == 1.0
    r = c.solve(BinaryIntMatrix([[0, 3], [0, -2]]), 1)
    sent = calls(samplers, "sample_qubo")[-1]
    assert sent["Q"] == {(0, 1): 3, (1, 1): -2} and type(sent["Q"][(0, 1)]) is int
    r = c.solve(IsingMatrix([[1.0, 2.0], [0, 0]]))
    sent = calls(samplers, "sample_ising")[-1]
    assert sent["h"] == {0: 1.0} and sent["J"] == {(0, 1): 2.0}
    with pytest.raises(TypeError):
        c.solve(BinaryIntMatrix([[1]]), 0.5)
    with pytest.raises(TypeError):
        c.solve(None)
    with pytest.raises(TypeError):
        c.solve(polynomial=BinaryPoly(1))
    assert r.timing.run_time == 2500 and r.timing() == 2.5 and r.annealing_time_ms == 2

    samplers.info_override = {"run_time": 7000}
    r = c.solve(m)
    assert (r.timing.run_time, r.timing.charge_time, r.timing.qpu_access_time) == (7000, 0, 0)


def test_result_indexing(samplers):
    c = DWaveSamplerClient("tok")
    c.parameters.num_reads = 10
    q = BinarySymbolGenerator().array(3)
    r = c.solve(q[0] + q[1] + q[2])
    n = len(r)
    assert n > 2
    with pytest.raises(IndexError):
        r[n]
    with pytest.raises(TypeError):
        r[-1]
    assert [s.values for s in r[::-1]] == [s.values for s in r.solutions][::-1]
    assert [s.values for s in r] == [s.values for s in r.solutions]
    assert sum(s.frequency for s in r) == 10
    samplers.info_override = {}
    assert c.solve(q[0]).timing.qpu_access_time == 0.0


# Three variables are sampled exhaustively by the stand-in: the sample set holds
# each assignment once, best first, and the spare reads go to the first one.
# Each solution must be its own sample, with its own energy and count: reading
# the first sample's values, energy or count for every row still gives a
# plausible first solution.
@pytest.mark.parametrize("kind, values, energy", [
    (BinarySymbolGenerator, (0, 1), lambda x: 3 * x[0] - 2 * x[1] + x[0] * x[2] + 0.5),
    (kestrin.IsingSymbolGenerator, (-1, 1), lambda s: s[0] * s[1] - 2 * s[2] + 1),
])
def test_every_sample_is_decoded_with_its_own_values_energy_and_count(samplers, kind, values,
                                                                      energy):
    v = kind().array(3)
    problem = energy(v)
    c = DWaveSamplerClient("tok")
    c.parameters.num_reads = 10
    r = c.solve(problem)
    assert sorted(tuple(s.values) for s in r) == sorted(itertools.product(values, repeat=3))
    assert [s.energy for s in r] == [energy(s.values) for s in r]
    assert [s.energy for s in r] == sorted(energy(x) for x in itertools.product(values, repeat=3))
    assert [s.frequency for s in r] == [3] + [1] * 7


def test_every_timing_entry_is_read_from_its_own_key(samplers):
    # Distinct values: two entries read from one key cannot both match.
    qpu = ["qpu_sampling_time", "qpu_anneal_time_per_sample", "qpu_readout_time_per_sample",
           "qpu_access_time", "qpu_access_overhead_time", "qpu_programming_time",
           "qpu_delay_time_per_sample", "total_post_processing_time",
           "post_processing_overhead_time"]
    samplers.info_override = {"timing": {name: 10.0 + k for k, name in enumerate(qpu)}}
    f = BinarySymbolGenerator().array(1)[0]
    t = DWaveSamplerClient("tok").solve(f).timing
    assert {name: getattr(t, name) for name in qpu} == {name: 10.0 + k
                                                        for k, name in enumerate(qpu)}
    hybrid = ["run_time", "charge_time", "qpu_access_time"]
    samplers.info_override = {name: 1000 * (k + 1) for k, name in enumerate(hybrid)}
    t = LeapHybridSamplerClient("tok").solve(f).timing
    assert {name: getattr(t, name) for name in hybrid} == {name: 1000 * (k + 1)
                                                           for k, name in enumerate(hybrid)}


def test_request_timeouts_are_retried(samplers):
    c = DWaveSamplerClient("tok")
    f = BinarySymbolGenerator().array(1)[0]
    samplers.failures.extend([samplers.RequestTimeout("late")] * 3)
    assert len(c.solve(f)) > 0
    samplers.failures.extend([samplers.RequestTimeout("late")] * 4)
    with pytest.raises(samplers.RequestTimeout):
        c.solve(f)
    samplers.failures.extend([KeyError("other"), samplers.RequestTimeout("late")])
    with pytest.raises(KeyError):
        c.solve(f)
    assert len(samplers.failures) == 1


def test_failed_sampler_construction_is_retried(samplers):
    c = DWaveSamplerClient("tok")
    f = BinarySymbolGenerator().array(1)[0]
    samplers.construct_failures.append(RuntimeError("down"))
    with pytest.raises(RuntimeError, match="down"):
        c.solve(f)
    c.solve(f)
    assert len(calls(samplers, "DWaveSampler")) == 2
    with pytest.raises(UnicodeDecodeError):
        c.token = b"\xff"
        c.solve(f)


# ---------------------------------------------------------------------------
# Through the Solver
# ---------------------------------------------------------------------------

def test_solver_embeds_on_cached_solver(samplers):
    q = BinarySymbolGenerator().array(3)
    f = 3 * q[0] * q[1] + 2 * q[0] + q[1] - q[2]
    c = DWaveSamplerClient("tok", solver="Advantage_system4.1")
    solver = Solver(c)
    result = solver.solve(f)
    assert result[0].energy == -1.0
    assert result[0].values == {0: 0, 1: 0, 2: 1}
    sent = calls(samplers, "sample_qubo")[-1]["Q"]
    assert {i for key in sent for i in key} <= {2955, 2940, 45}
    assert sent[(2940, 2955)] == 3.0
    assert solver.client.parameters.chains is None
    assert solver.execution_time == 15
    assert isinstance(solver.client_result, ocean.DWaveSamplerClientResult)

    with pytest.raises(RuntimeError, match="The polynomial size is too big to embed."):
        solver.solve(kestrin.sum_poly(BinarySymbolGenerator().array(178)))
    assert solver.client_result[0].values  # previous results kept
    solver.chain_strength = -0.5
    with pytest.raises(IndexError, match="chain_strength_ratio must be >= 0"):
        solver.solve(f)


def test_solver_embeds_through_packages_for_other_solvers(samplers):
    q = BinarySymbolGenerator().array(5)
    f = kestrin.sum_poly([q[i] * q[j] for i in range(5) for j in range(i + 1, 5)]) - q[3]
    solver = Solver(DWaveSamplerClient("tok", solver="Stand_in_QPU_1.0"))
    result = solver.solve(f)
    assert result[0].energy == -1.0
    assert calls(samplers, "find_clique_embedding") == [{"n": 5}]
    # The embedding's connections take the settings as the client holds them.
    assert list(calls(samplers, "dwave.cloud.Client")[0].items()) == [
        ("token", "tok"), ("endpoint", DEFAULT_URL), ("proxy", None),
        ("solver", "Stand_in_QPU_1.0")]
    chains = solver.client.parameters.chains
    assert len(chains) == 5 and all(len(ch) == 3 for ch in chains)
    assert calls(samplers, "sample_qubo")[-1]["chains"] == chains

    samplers.clique_override = lambda n, g: {0: [1]}
    with pytest.raises(RuntimeError, match="Complete embedding not found."):
        solver.solve(f)
    with pytest.raises(ValueError, match="Solver name is not specified in the client"):
        Solver(DWaveSamplerClient()).solve(f)


def test_solver_with_hybrid_client_folds_penalties(samplers):
    q = BinarySymbolGenerator().array(3)
    from kestrin.constraint import one_hot
    model = kestrin.BinaryQuadraticModel(q[0] + 2 * q[1] + 3 * q[2], one_hot(q[0] + q[1] + q[2]) * 10)
    solver = Solver(LeapHybridSamplerClient("tok"))
    result = solver.solve(model)
    assert len(result) == 1 and result[0].values == {0: 1, 1: 0, 2: 0}
    assert result[0].energy == 1.0 and result[0].is_feasible
    assert solver.execution_time == 2
    assert solver.logical_result[0].energy == 1.0
    r = solver.solve(BinaryMatrix([[1.0, -3.0], [0, 1.0]]), 3.5)
    assert r[0].energy == 2.5
    assert solver.client_result[0].energy == 2.5


def test_solver_keeps_results_when_the_client_fails(samplers):
    solver = Solver(LeapHybridSamplerClient("tok"))
    q = BinarySymbolGenerator().array(2)
    solver.solve(q[0] - q[1])
    before = solver.client_result[0].values
    samplers.failures.append(RuntimeError("service down"))
    with pytest.raises(RuntimeError, match="service down"):
        solver.solve(q[0] + q[1])
    assert solver.client_result[0].values == before
    copy = Solver(solver)
    assert copy.client_result[0].values == before
    solver.client = DWaveSamplerClient()
    assert solver.client_result is None and isinstance(solver.client, DWaveSamplerClient)
