"""The class `Solver` end to end against a fake annealing engine that answers
from the posted problem by enumeration, so that every result can be checked
against brute force here."""

import itertools
import math
import subprocess
import sys

import numpy as np
import pytest

import kestrin
from kestrin import (BinaryIntMatrix, BinaryIntPoly, BinaryMatrix, BinaryPoly, IsingIntMatrix,
                     IsingIntPoly, IsingMatrix, IsingPoly, Solver)
from kestrin.client import VolmoraClient, VolmoraClientResult

from fake_services.process import FakeEngine, service_fixture

BINARY = {BinaryPoly, BinaryIntPoly}


engine = service_fixture(FakeEngine)


@pytest.fixture
def solver(engine):
    engine.set(solve_mode="enumerate")
    return Solver(VolmoraClient(url=engine.url))


def poly(cls, *terms):
    """Sum of terms (indices..., coefficient)."""
    p = cls()
    for t in terms:
        p += cls(t)
    return p


def value(p, x):
    total = 0
    for m, c in p.asdict().items():
        for i in m:
            c *= x[i]
        total += c
    return total


def brute_force(p, kind_values):
    """{assignment tuple over sorted variables: energy} of p."""
    variables = sorted({i for m in p.asdict() for i in m})
    out = {}
    for xs in itertools.product(kind_values, repeat=len(variables)):
        out[xs] = value(p, dict(zip(variables, xs)))
    return variables, out


def check_result(result, p, kind_values):
    variables, energies = brute_force(p, kind_values)
    seen = set()
    for s in result:
        assert sorted(s.values) == variables
        key = tuple(s.values[v] for v in variables)
        assert key not in seen
        seen.add(key)
        assert s.energy == pytest.approx(energies[key])
        assert s.is_feasible
    assert seen == set(energies)
    listed = [s.energy for s in result]
    assert listed == sorted(listed)


# --- construction and settings ------------------------------------------------


def test_defaults_copy_and_client_replacement(engine):
    s = Solver()
    assert isinstance(s.client, VolmoraClient)
    assert (s.embedding_time_limit, s.chain_strength) == (1000, 1.0)
    assert s.deduplicate and s.filter_solution and s.sort_solution
    assert s.client_result is None and s.logical_result is None and s.execution_time is None

    client = VolmoraClient(url=engine.url)
    s = Solver(client=client)
    client.token = "changed-outside"
    assert s.client.token == ""
    s.client.token = "changed-inside"
    assert client.token == "changed-outside" and s.client.token == "changed-inside"

    s.chain_strength, s.embedding_time_limit, s.deduplicate = 2, -5, False
    assert (s.chain_strength, s.embedding_time_limit, s.deduplicate) == (2.0, -5, False)
    copy = Solver(s)
    copy.chain_strength = 3.0
    assert s.chain_strength == 2.0 and copy.client.token == "changed-inside"

    s.client = client
    assert (s.chain_strength, s.embedding_time_limit, s.deduplicate) == (1.0, 1000, True)
    assert s.client.token == "changed-outside"
    for bad in (None, 1, client.parameters):
        with pytest.raises(ValueError, match="Invalid type of client"):
            s.client = bad
    with pytest.raises(TypeError):
        Solver(None)
    with pytest.raises(TypeError):
        s.embedding_time_limit = 1.5
    with pytest.raises(AttributeError):
        s.execution_time = 5


# --- polynomials -----------------------------------------------------------------


@pytest.mark.parametrize("cls,kind_values", [(BinaryPoly, (0, 1)), (BinaryIntPoly, (0, 1)),
                                             (IsingPoly, (-1, 1)), (IsingIntPoly, (-1, 1))])
def test_poly_results_match_brute_force(solver, cls, kind_values):
    # Input indices 3, 7, 10 become logical 0, 1, 2: the result speaks the user's.
    p = poly(cls, (3, 7, 2), (7, -3), (10, 3, 1), (10, -1), (4,))
    result = solver.solve(p)
    check_result(result, p, kind_values)
    assert type(result).__name__ == ("SolverResultInt" if "Int" in cls.__name__ else "SolverResult")
    assert isinstance(solver.client_result, VolmoraClientResult)
    assert solver.execution_time == 12
    assert type(solver.logical_result).__name__ == "LogicalResult"
    assert all(len(s.values) == 3 for s in solver.logical_result)


def test_cubic_poly_ancillary_variables_decode_to_user_energies(solver):
    p = poly(BinaryPoly, (0, 1, 2, 3.0), (0, 1, -2.0), (2, 1.0), (1, -0.5))
    result = solver.solve(p)
    logical = solver.logical_result
    assert len(logical[0].values) > 3
    # Assignments that differ only in ancillary variables merge in the result.
    check_result(result, p, (0, 1))
    assert len(result) == 8
    assert sum(s.frequency for s in result) == len(logical) == 2 ** len(logical[0].values)


def test_missing_energies_are_recomputed(engine, solver):
    engine.set(solve_mode="enumerate", omit_energies=True)
    p = poly(BinaryPoly, (0, 1, -2.0), (0, 1.5), (1, 0.5), (1.25,))
    result = solver.solve(p)
    check_result(result, p, (0, 1))
    for s in solver.logical_result:
        assert s.energy == pytest.approx(value(p, dict(enumerate(s.values))))


def test_flags_deduplicate_and_sort(engine, solver):
    p = poly(BinaryPoly, (0, 1, 1.0), (0, -1.0), (1, 2.0))
    engine.set(solve_mode="enumerate", repeat=3)
    merged = solver.solve(p)
    assert len(merged) == 4 and all(s.frequency == 3 for s in merged)
    assert len(solver.logical_result) == 4

    solver.deduplicate = False
    solver.sort_solution = False
    kept = solver.solve(p)
    assert len(kept) == 12 and len(solver.logical_result) == 12
    # Unsorted: the engine's order (its four best, then the same again).
    energies = [s.energy for s in kept]
    assert energies[:4] == energies[4:8] and energies != sorted(energies)


# --- matrices ----------------------------------------------------------------------


@pytest.mark.parametrize("cls,constant,kind_values", [
    (BinaryMatrix, 1.5, (0, 1)), (BinaryMatrix, -2.0, (0, 1)), (BinaryIntMatrix, 3, (0, 1)),
    (IsingMatrix, 0.5, (-1, 1)), (IsingIntMatrix, -1, (-1, 1))])
def test_matrix_results_match_numpy(solver, cls, constant, kind_values):
    rows = np.array([[1, -2, 3], [0, 2, -1], [0, 0, -3]])
    result = solver.solve(cls(rows), constant)
    assert len(result) == 8
    for s in result:
        x = np.array([s.values[i] for i in range(3)])
        expected = x @ np.triu(rows) @ x + constant
        if kind_values == (-1, 1):
            expected = (x @ np.triu(rows, 1) @ x) + np.diag(rows) @ x + constant
        assert s.energy == pytest.approx(expected)
    assert [s.energy for s in result] == sorted(s.energy for s in result)
    assert solver.solve(matrix=cls(rows))[0].energy == pytest.approx(result[0].energy - constant)


# --- constrained models ---------------------------------------------------------------

MATRIX_OF = {BinaryPoly: BinaryMatrix, BinaryIntPoly: BinaryIntMatrix, IsingPoly: IsingMatrix,
             IsingIntPoly: IsingIntMatrix}
ROWS = np.array([[1, -2, 3], [0, 2, -1], [0, 0, -3]])
WEIGHT = 5


def constrained_model(cls, form):
    """A model over variables 0, 1, 2 constrained to exactly one variable at its upper value,
    of weight WEIGHT; returns the model, its objective as a function of the
    values, and the constraint's target sum."""
    model_cls = getattr(kestrin, cls.__name__.replace("Poly", "QuadraticModel"))
    ising = cls not in BINARY
    target = -1 if ising else 1
    x = [cls({(i,): 1}) for i in range(3)]
    constraint = kestrin.constraint.equal_to(x[0] + x[1] + x[2], target) * WEIGHT
    if form == "constraint":
        return constraint, lambda v: 0, target
    if form == "poly":
        objective = poly(cls, (0, 1, -2), (1, 2, 3), (0, 1), (2, -1), (4,))
        model = model_cls(objective)

        def energy(v):
            return value(objective, dict(enumerate(v)))
    else:
        model = model_cls(MATRIX_OF[cls](ROWS), 4)

        def energy(v):
            v = np.array(v)
            if ising:
                return v @ np.triu(ROWS, 1) @ v + np.diag(ROWS) @ v + 4
            return v @ np.triu(ROWS) @ v + 4
    model += constraint
    return model, energy, target


@pytest.mark.parametrize("form", ["poly", "matrix", "constraint"])
@pytest.mark.parametrize("cls,kind_values", [(BinaryPoly, (0, 1)), (BinaryIntPoly, (0, 1)),
                                             (IsingPoly, (-1, 1)), (IsingIntPoly, (-1, 1))])
def test_constrained_model_results_match_brute_force(engine, solver, cls, kind_values, form):
    # The engine sends no energies: the logical ones are recomputed on the problem
    # sent (binary models send their constraints beside the objective, Ising ones
    # fold the weighted penalties in), the result's on the objective alone.
    if form == "constraint" and cls not in BINARY:
        pytest.skip("constraints alone are solved as binary models only")
    engine.set(solve_mode="enumerate", omit_energies=True)
    model, energy, target = constrained_model(cls, form)
    everything = set(itertools.product(kind_values, repeat=3))
    feasible = {v for v in everything if sum(v) == target}

    solver.filter_solution = False
    result = solver.solve(model)
    seen = set()
    for s in result:
        assert sorted(s.values) == [0, 1, 2]
        v = tuple(s.values[i] for i in range(3))
        assert s.energy == pytest.approx(energy(v)), v
        assert s.is_feasible == (v in feasible), v
        seen.add(v)
    assert seen == everything
    assert [s.energy for s in result] == sorted(s.energy for s in result)
    logical = {tuple(s.values): s.energy for s in solver.logical_result}
    assert set(logical) == everything
    folded = cls not in BINARY
    for v, e in logical.items():
        assert e == pytest.approx(energy(v) + folded * WEIGHT * (sum(v) - target) ** 2), v

    solver.filter_solution = True
    kept = solver.solve(model)
    assert {tuple(s.values[i] for i in range(3)) for s in kept} == feasible
    assert all(s.is_feasible for s in kept) and len(kept) == len(feasible)
    assert [s.energy for s in kept] == sorted(s.energy for s in kept)


def test_request_carries_constraints_member(engine, solver):
    solver.solve(poly(BinaryPoly, (0, 1, 1.0)))
    body = [r for r in engine.requests() if r["path"] == "/v1/solve"][-1]["body"]
    assert body.endswith(',"constraints":[]}')


def test_service_error_keeps_previous_results(engine, solver):
    p = poly(BinaryPoly, (0, 1, 1.0), (0, -1.0))
    solver.solve(p)
    previous = [s.values for s in solver.logical_result]
    engine.set(solve_status=500, solve_body='{"error":"down"}')
    with pytest.raises(RuntimeError):
        solver.solve(p)
    assert [s.values for s in solver.logical_result] == previous


# --- results across later solves ----------------------------------------------------

_RESOLVE = r"""
import sys
from kestrin import BinaryPoly, BinarySymbolGenerator, Solver
from kestrin.client import VolmoraClient

q = BinarySymbolGenerator().array(10)
big = sum((q[i] * (i + 1.0) for i in range(10)), BinaryPoly()) - 3.0 * q[0] * q[1]
small = q[0] - q[1]
s = Solver(VolmoraClient(url=sys.argv[1]))
s.deduplicate = s.sort_solution = False
s.solve(big)

def snapshot(result):
    return [(x.values, x.energy) for x in result]

client_before = snapshot(s.client_result)
logical_before = snapshot(s.logical_result)
views = {
    "client iterator": iter(s.client_result),
    "logical iterator": iter(s.logical_result),
}
for it in views.values():
    next(it)
client_solutions = s.client_result.solutions
logical_solutions = s.logical_result.solutions
client_view = s.client_result
timing = s.client_result.timing
time_before = timing()

s.solve(small)
assert len(s.client_result) == 4 and len(client_before) == 1024
assert [(x.values, x.energy) for x in views["client iterator"]] == client_before[1:]
assert [(x.values, x.energy) for x in views["logical iterator"]] == logical_before[1:]
assert snapshot(client_solutions) == client_before
assert snapshot(logical_solutions) == logical_before
assert snapshot(client_view) == client_before and len(client_view) == 1024
assert timing() == time_before

# A new client ends the old solver alternative; what was handed out stays.
it = iter(s.client_result)
view = s.client_result
s.client = VolmoraClient(url=sys.argv[1])
assert s.client_result is None
assert len(list(it)) == 4 and len(view) == 4
print("ok")
"""


def test_result_views_outlive_a_later_solve(engine):
    # Iterators and solution views walked freed solutions once the solver
    # stored the next job's results.
    engine.set(solve_mode="enumerate")
    done = subprocess.run([sys.executable, "-c", _RESOLVE, engine.url], capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout == "ok\n"


@pytest.mark.parametrize("problem, energy", [
    (BinaryPoly(5.0), 5.0), (BinaryIntPoly(5), 5), (IsingPoly(-2.5), -2.5),
    (IsingIntPoly(7), 7)])
def test_model_without_variables_has_the_constant_energy(solver, problem, energy):
    result = solver.solve(problem)
    assert len(result) == 1
    assert result[0].values == {} and result[0].is_feasible
    assert result[0].energy == energy and type(result[0].energy) is type(energy)
    assert solver.logical_result[0].energy == energy


_INIT_TEXT = (
    "__init__(client=None)\n"
    "Constructor\n\nArgs:\n    client (``client``, optional): Client object. Defaults to "
    "``None``.\n    chain_strength (float/optional): A parameter for controlling the quadratic "
    "interactions within the connected physical bits of a given solver for forming chains. It "
    "is set to 1.0 by default.\n\n.. admonition:: Example\n\n    .. code-block:: python\n\n"
    "        from kestrin import BinarySymbolGenerator, Solver\n        from kestrin.client "
    "import VolmoraClient\n\n        gen = BinarySymbolGenerator()\n        q = gen.array(3)\n"
    "        f = 2 * q[0] * q[1] * q[2] - q[0] * q[1] + q[2] + 1\n\n        client = "
    "VolmoraClient()\n"
    '        client.token = "' + "x" * 32 + '"\n'
    "        client.parameters.timeout = 1000  # timeout 1second\n\n        solver = "
    "Solver(client)\n        result = solver.solve(f)\n\n    >>> f\n    2 q_0 q_1 q_2 - q_0 "
    "q_1 + q_2 + 1\n    >>> [f\"energy = {s.energy}, q = {q.decode(s.values)}\" for s in "
    "result]\n    ['energy = 0.0, q = [1. 1. 0.]']\n")

_SOLVE_TEXT = (
    "solve(*args, **kwargs)\n"
    "Solve a given input or logical model.\n\n    .. rubric:: Overloads:\n\n    *  "
    "solve(*model*)\n    *  solve(*poly*)\n    *  solve(*matrix*, *constant*)\n    *  "
    "solve(*constraint*)\n\n    Args:\n        model (:obj:`BinaryQuadraticModel`, "
    ":obj:`BinaryIntQuadraticModel`, :obj:`IsingQuadraticModel` or "
    ":obj:`IsingIntQuadraticModel`):\n            * Input quadratic model.\n        poly "
    "(:obj:`BinaryPoly`, :obj:`BinaryIntPoly`, :obj:`IsingPoly` or :obj:`IsingIntPoly`):\n"
    "            * Input polynomial. It is internally converted to a Quadratic Model.\n"
    "        matrix (:obj:`BinaryMatrix`, :obj:`BinaryIntMatrix`, :obj:`IsingMatrix` or "
    ":obj:`IsingIntMatrix`):\n            * Input matrix. It is internally converted to a "
    "Quadratic Model.\n        constant (:obj:`int` or :obj:`float`, optional):\n"
    "            * A constant value added to the above matrix. The type is according to the "
    "coefficients of the matrix.\n        constraint (:obj:`BinaryConstraint`, "
    ":obj:`BinaryConstraintTerm`, :obj:`BinaryConstraints`, :obj:`BinaryIntConstraint`, "
    ":obj:`BinaryIntConstraintTerm` or :obj:`BinaryIntConstraints`):\n            * Input "
    "constraint(s).\n\n    Returns:\n        :class:`~kestrin.client.SolverResult`: Solver's "
    "result class whose type is depending on the client. See :ref:`client-top` for each "
    "client's ClientResult class for further details.\n\n")


def test_init_and_solve_docstrings_are_their_texts():
    # pybind11's "Overloaded function." listing of C++ signatures used to come first.
    assert Solver.__init__.__doc__ == _INIT_TEXT
    assert Solver.solve.__doc__ == _SOLVE_TEXT
    assert Solver.client_result.__doc__.startswith("Gives the result class of the physical")


_REPLACE_CLIENT = """
import kestrin
from kestrin.client import NECClient, VolmoraClient
s = kestrin.Solver(VolmoraClient())
client, parameters = s.client, s.client.parameters
s.client = VolmoraClient(url="http://127.0.0.1:1/")  # same type: assigned in place
assert client.url == "http://127.0.0.1:1/"
try:
    s.client = NECClient()
except RuntimeError as e:
    assert "in use" in str(e)
else:
    raise AssertionError("a client of another type replaced a referenced one")
client.url = "http://127.0.0.1:2/"
del client, parameters
s.client = NECClient()
assert type(s.client) is NECClient
print("ok")
"""


def test_a_referenced_client_is_not_replaced_by_another_type():
    # A client taken from the solver pointed into storage that a client of
    # another type then reused.
    done = subprocess.run([sys.executable, "-c", _REPLACE_CLIENT], capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert done.stdout == "ok\n"
