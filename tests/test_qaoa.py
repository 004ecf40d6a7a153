"""QAOA clients (QiskitClient, QulacsClient) against the stand-in runner package
of tests/stand_ins: settings, the problem and groups handed to the runner,
energies and values read back, timing, results, and the solver path."""

import itertools
import os
import sys

import pytest

import kestrin as k
from kestrin.client import QiskitClient, QulacsClient
from kestrin.constraint import equal_to, less_equal

STAND_INS = os.path.join(os.path.dirname(__file__), "stand_ins")
CLIENTS = [QiskitClient, QulacsClient]


@pytest.fixture
def runners(monkeypatch):
    """The stand-in package on the path, with an empty call log."""
    monkeypatch.syspath_prepend(STAND_INS)
    import kestrin_qaoa.runners as r

    r.log.clear()
    return r


def runs(r):
    return [e for e in r.log if e["call"] == "run"]


def brute_force(poly, values):
    n = max((i for key in poly.asdict() for i in key), default=-1) + 1
    return min(poly.decode(list(v)) for v in itertools.product(values, repeat=n))


def var(cls, i):
    return cls({(i,): 1})


def test_defaults_and_setting_checks():
    q = QiskitClient()
    assert (q.token, q.backend, q.device) == (None, None, "CPU")
    p = q.parameters
    assert (p.shots, p.reps, p.optimizer, p.n_hot_encoding) == (1024, 10, "COBYLA", True)
    assert QiskitClient(token="").token is None
    q.token = ""
    assert q.token == ""
    assert QiskitClient(token="t", backend="b").backend == "b"
    u = QulacsClient()
    assert (u.parameters.shots, u.parameters.reps) == (1000000, 10)
    for client in (q, u):
        assert client.num_bits == 64
        params = client.parameters
        for name, value in [("shots", 0), ("reps", 0), ("reps", -1)]:
            old = getattr(params, name)
            with pytest.raises(ValueError, match=name + " must be > 0"):
                setattr(params, name, value)
            assert getattr(params, name) == old
        params.reps = 3
        assert client.parameters.reps == 3
    with pytest.raises(ValueError, match="shots must be > 0"):
        q.parameters.shots = -1
    with pytest.raises(TypeError):
        u.parameters.shots = -1
    u.parameters.shots = 2**64 - 1
    with pytest.raises(TypeError):
        QulacsClient(1)
    with pytest.raises(TypeError):
        QiskitClient(token=None)


@pytest.mark.parametrize("cls", CLIENTS)
def test_missing_package_is_an_import_error(cls, monkeypatch):
    monkeypatch.setitem(sys.modules, "kestrin_qaoa", None)
    monkeypatch.setitem(sys.modules, "kestrin_qaoa.runners", None)
    client = cls()
    with pytest.raises(ImportError, match="kestrin_qaoa"):
        client.version
    with pytest.raises(ImportError, match="kestrin_qaoa"):
        client.solve(var(k.BinaryPoly, 0))


@pytest.mark.parametrize("cls", CLIENTS)
def test_binary_polynomial_problem_values_and_energy(cls, runners):
    client = cls()
    assert client.version == "0.0.0+stand-in"
    q = [var(k.BinaryPoly, i) for i in range(3)]
    f = -2 * q[0] * q[1] - q[0] - q[1] - q[2] + 1
    result = client.solve(f)
    assert len(result) == 1
    assert result[0].values == [1, 1, 1] and result[0].energy == pytest.approx(-4.0)
    call = runs(runners)[-1]
    # x = (1 - s)/2: the Ising problem the runner got, without the constant.
    assert call["problem"] == {(0, 1): -0.5, (0,): 1.0, (1,): 1.0, (2,): 0.5}
    assert call["initial"] is None and call["parameters"] is None and call["init_ones"] is None
    assert call["group_list"] == []
    assert all(type(v) is float for v in call["problem"].values())
    # Int polynomials are sent with float coefficients too; Ising int ones as ints.
    client.solve(k.BinaryIntPoly({(0,): 2, (): 1}))
    assert all(type(v) is float for v in runs(runners)[-1]["problem"].values())
    ising = k.IsingIntPoly({(0, 1): 2, (0,): -1, (): 3})
    r = client.solve(ising)
    assert runs(runners)[-1]["problem"] == {(0, 1): 2, (0,): -1}
    assert all(type(v) is int for v in runs(runners)[-1]["problem"].values())
    assert [s.energy for s in r] == [pytest.approx(brute_force(ising, (-1, 1)))]
    assert set(r[0].values) <= {-1, 1}
    # A constant alone is an empty problem; every energy is the constant.
    r = client.solve(k.IsingPoly(5.0))
    assert runs(runners)[-1]["problem"] == {} and [s.energy for s in r] == [5.0]


@pytest.mark.parametrize("cls", CLIENTS)
def test_matrices(cls, runners):
    client = cls()
    qubo = k.BinaryMatrix([[1, -3, 0], [0, 1, 2], [0, 0, -1]])
    result = client.solve(qubo)
    poly = qubo.to_Poly()
    assert result[0].energy == pytest.approx(brute_force(poly, (0, 1)))
    assert result[0].energy == pytest.approx(poly.decode(result[0].values))
    result = client.solve(matrix=k.BinaryIntMatrix([[2, 0], [0, -1]]), constant=3)
    assert result[0].values == [0, 1] and result[0].energy == pytest.approx(2.0)
    ising = k.IsingMatrix([[1e-11, 1.0], [0, -0.5]])
    result = client.solve(ising, 1.5)
    assert runs(runners)[-1]["problem"] == {(0, 1): 1.0, (1,): -0.5}
    # The energy uses the whole matrix, the 1e-11 cell included.
    assert result[0].energy == pytest.approx(brute_force(ising.to_Poly(), (-1, 1)) + 1.5, abs=1e-9)


@pytest.mark.parametrize("cls", CLIENTS)
def test_constraints_groups_and_penalties(cls, runners):
    client = cls()
    x = [var(k.BinaryPoly, i) for i in range(6)]
    objective = x[0] - x[1] + 2 * x[3] - x[4] + x[5]
    terms = k.BinaryConstraints()
    terms.append(equal_to(x[0] + x[1] + x[2], 1) * 1.0)
    terms.append(equal_to(x[3] + x[4], 1) * 1.0)
    terms.append(equal_to(x[2] + x[5], 1) * 3.0)  # overlaps the first group
    result = client.solve(objective, terms)
    call = runs(runners)[-1]
    assert call["group_list"] == [[0, 1, 2], [3, 4]] or sorted(map(sorted, call["group_list"])) == [
        [0, 1, 2], [3, 4]]
    values = result[0].values
    assert sum(values[0:3]) == 1 and sum(values[3:5]) == 1 and values[2] + values[5] == 1
    # Energies: objective plus the weighted penalty of the non-group term.
    penalty = (x[2] + x[5] - 1) ** 2 * 3.0
    assert result[0].energy == pytest.approx((objective + penalty).decode(values))
    # The caller's terms are copies on the way in.
    assert len(terms) == 3

    client.parameters.n_hot_encoding = False
    result = client.solve(objective, terms)
    assert runs(runners)[-1]["group_list"] == []
    full = objective + (x[0] + x[1] + x[2] - 1) ** 2 + (x[3] + x[4] - 1) ** 2 + penalty
    assert result[0].energy == pytest.approx(brute_force(full, (0, 1)))

    s = [var(k.IsingPoly, i) for i in range(2)]
    ising_terms = k.IsingConstraints()
    ising_terms.append(equal_to(s[0] + s[1], 0) * 5.0)
    client.parameters.n_hot_encoding = True
    result = client.solve(s[0] * 2 + s[1], ising_terms)
    assert runs(runners)[-1]["group_list"] == []
    assert result[0].values == [-1, 1]
    assert result[0].energy == pytest.approx(-1.0)  # objective alone


def test_runner_reuse_settings_and_token(runners):
    client = QiskitClient()
    f = var(k.BinaryPoly, 0)
    client.solve(f)
    client.device = "GPU"
    client.backend = "statevector"
    client.parameters.shots = 7
    client.solve(f)
    made = [e for e in runners.log if e["call"] == "QiskitRunner"]
    assert len(made) == 1 and made[0]["token"] is None
    first, second = runs(runners)
    assert first["settings"] == {"device": "CPU", "backend_name": None, "reps": 10, "shots": 1024}
    assert second["settings"] == {"device": "GPU", "backend_name": "statevector", "reps": 10,
                                  "shots": 7}
    assert first["runner"] is second["runner"]
    client.token = "secret"
    client.solve(f)
    made = [e for e in runners.log if e["call"] == "QiskitRunner"]
    assert len(made) == 2 and made[1]["token"] == "secret"

    qulacs = QulacsClient()
    qulacs.solve(f)
    qulacs.parameters.reps = 2
    qulacs.solve(f)
    assert len([e for e in runners.log if e["call"] == "QulacsRunner"]) == 1
    assert runs(runners)[-1]["settings"] == {"reps": 2, "shots": 1000000}


@pytest.mark.parametrize("cls,machine", [(QiskitClient, "machine_running_time"),
                                         (QulacsClient, "qulacs_running_time")])
def test_result_and_timing(cls, machine, runners):
    client = cls()
    result = client.solve(k.IsingPoly({(0,): 1.0, (1,): 0.0}) + k.IsingPoly({(1, 2): 0.0}))
    t = result.timing
    # Stand-in report: tune 0.5 total, 0.125 classical, 0.0625 machine;
    # measure 0.25 total, 0.03125 machine.
    assert t.total_time == pytest.approx(0.75)
    assert getattr(t, machine) == pytest.approx(0.09375)
    assert t.classical_optimization_time == pytest.approx(0.125)
    assert t.execution_time == pytest.approx(0.21875)
    assert t() == pytest.approx(218.75)
    assert result.annealing_time_ms == 218
    tie = client.solve(k.IsingPoly({(0,): 0.0}) + k.IsingPoly({(0, 1): 1.0}))
    assert len(tie) == 2
    with pytest.raises(IndexError):
        tie[2]
    with pytest.raises(TypeError):
        tie[-1]
    assert [s.values for s in tie[::-1]] == [s.values for s in reversed(list(tie))]
    assert [s.values for s in tie.solutions] == [s.values for s in tie]


@pytest.mark.parametrize("cls", CLIENTS)
@pytest.mark.parametrize("problem, counts", [
    # The stand-in shares the shots evenly among the assignments of least energy.
    (k.IsingPoly({(0,): 1.0, (1,): -1.0}), [1000]),
    (k.IsingPoly({(0, 1): 1.0}), [500, 500]),
    (k.IsingPoly({(0, 1): 1.0, (2, 3): 1.0}), [250] * 4),
])
def test_each_solution_carries_the_shots_of_its_sample(cls, runners, problem, counts):
    client = cls()
    client.parameters.shots = 1000
    assert [s.frequency for s in client.solve(problem)] == counts


def test_docstrings():
    assert QiskitClient.num_bits.__doc__.startswith("The maximum number of available variables.")
    assert QulacsClient.__doc__.startswith("A class for using Qulacs client.")
    assert "ibmq_bogota" in QiskitClient.backend.__doc__
    assert k.client.QiskitClientResult.annealing_time_ms.__doc__ == "no docstring"
    assert QiskitClient.solve.__doc__.startswith("solve(*args, **kwargs)")


@pytest.mark.parametrize("cls", CLIENTS)
def test_solver_path(cls, runners):
    x = [var(k.BinaryPoly, i) for i in range(4)]
    objective = x[0] * x[1] * 2 - x[0] - x[1] - x[2] + x[3]
    model = k.BinaryQuadraticModel(objective, k.BinaryConstraints())
    model += equal_to(x[0] + x[1] + x[2], 1)
    model += less_equal(x[2] + x[3], 1)
    solver = k.Solver(cls())
    result = solver.solve(model)
    assert type(solver.client) is cls
    best = result[0]
    assert best.is_feasible and best.energy == pytest.approx(-1.0)
    assert solver.client_result is not None and solver.execution_time == 218
    # Polynomial models hand the objective and the terms; matrix models fold them.
    matrix = k.BinaryQuadraticModel(k.BinaryMatrix([[-1, 2], [0, -1]]), 0.0)
    matrix += equal_to(x[0] + x[1], 1) * 2.0
    result = solver.solve(matrix)
    assert runs(runners)[-1]["group_list"] == []
    assert result[0].energy == pytest.approx(-1.0)

    big = sum((var(k.BinaryPoly, i) for i in range(65)), k.BinaryPoly())
    with pytest.raises(IndexError, match="The problem size is 65 and exceeds the maximum "
                                         "number of bits of 64"):
        solver.solve(big)
