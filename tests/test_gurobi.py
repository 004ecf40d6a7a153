"""Gurobi client: classes, settings, solving and tuning against the stand-in
library of tests/stand_ins/gurobi (exact optimisation by enumeration)."""

import itertools
import os
import signal
import subprocess
import sys
import time

import pytest

import kestrin as k
from kestrin import Solver
from kestrin.client import (GurobiClient, GurobiClientParameters, GurobiClientResult,
                            GurobiClientResultStatus, GurobiClientResultTiming)
from kestrin.constraint import equal_to, less_equal, penalty

STAND_IN = os.path.abspath(os.path.join(os.path.dirname(k.__file__), "..", "stand_ins", "gurobi",
                                        "lib", "libgurobi95.so"))


@pytest.fixture(scope="module", autouse=True)
def library():
    """The library is opened once per process: point every test at the stand-in."""
    GurobiClient().gurobi_path = STAND_IN
    return STAND_IN


def var(cls, i):
    return cls({(i,): 1})


def brute_minimum(f, values, n):
    best = None
    for xs in itertools.product(values, repeat=n):
        total = 0
        for m, c in f.asdict().items():
            for i in m:
                c *= xs[i]
            total += c
        best = total if best is None else min(best, total)
    return best


def run_python(code, env=None):
    env = dict(os.environ if env is None else env)
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True,
                          timeout=120)


# --- classes and settings -----------------------------------------------------


def test_parameters_are_optional_and_checked():
    p = GurobiClient().parameters
    assert type(p) is GurobiClientParameters
    names = ["time_limit", "tune_time_limit", "prmfile", "threads", "node_file_start",
             "node_file_dir", "logfile", "mip_focus", "heuristics", "seed", "tune_file"]
    assert all(getattr(p, n) is None for n in names)
    p.time_limit = 10
    assert p.time_limit == 10.0 and type(p.time_limit) is float
    p.threads = 4
    assert p.threads == 4 and type(p.threads) is int
    p.seed = -5
    assert p.seed == -5
    p.prmfile = "p.prm.gz"
    assert p.prmfile == "p.prm.gz"
    with pytest.raises(TypeError):
        p.time_limit = None
    with pytest.raises(TypeError):
        p.threads = 1.5
    assert p.time_limit == 10.0
    refusals = [("time_limit", -1.0, "time_out must be >= 0"),
                ("tune_time_limit", -1.0, "time_out must be >= 0"),
                ("threads", -1, "threads must be >=0"),
                ("mip_focus", 4, "mip_focus must be an integer between 0 and 3"),
                ("heuristics", 1.5, "heuristics must be between 0 and 1"),
                ("prmfile", "", 'prmfile must have extension ".prm"'),
                ("tune_file", "t.txt", 'tunefile must have extension ".prm"')]
    for name, value, message in refusals:
        before = getattr(p, name)
        with pytest.raises(ValueError, match="^" + message.replace(".", r"\.") + "$"):
            setattr(p, name, value)
        assert getattr(p, name) == before
    with pytest.raises(TypeError):
        GurobiClientParameters()


@pytest.mark.parametrize("owner,name,path", [
    ("parameters", "prmfile", "p.prm\0.x.prm"), ("parameters", "tune_file", "t.prm\0.prm"),
    ("parameters", "logfile", "g.log\0.x"), ("parameters", "node_file_dir", "nodes\0x"),
    ("client", "write_model", "m.lp\0.lp"), ("client", "write_solution", "s.sol\0.sol"),
    ("client", "gurobi_path", STAND_IN + "\0.x"),
])
def test_paths_with_a_nul_byte_are_refused(owner, name, path):
    # The library reads a path up to its NUL and would use another file.
    client = GurobiClient()
    target = client.parameters if owner == "parameters" else client
    before = getattr(target, name)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        setattr(target, name, path)
    assert getattr(target, name) == before


def test_client_properties():
    a, b = GurobiClient(), GurobiClient()
    assert a.num_bits == 2147483647
    assert a.write_model is None and a.write_solution is None
    a.write_model = "out/model.lp"
    assert a.write_model == "out/model.lp"
    with pytest.raises(ValueError, match="Invalid file extension for saving the model: m.LP\\. "):
        a.write_model = "m.LP"
    with pytest.raises(ValueError, match="^Invalid file extension for saving the solution: out.txt"):
        a.write_solution = "out.txt"
    a.write_solution = "s.json.bz2"
    with pytest.raises(AttributeError):
        a.parameters = b.parameters
    # The parameters object refers into its client and keeps it alive.
    params = GurobiClient().parameters
    params.threads = 2
    assert params.threads == 2
    # One library path for the whole process.
    with pytest.raises(ValueError, match="^gurobi_path is empty$"):
        b.gurobi_path = ""
    assert a.gurobi_path == b.gurobi_path == STAND_IN
    with pytest.raises(AttributeError):
        a.extra = 1


def test_docstrings():
    solve_doc = GurobiClient.solve.__doc__
    assert solve_doc.startswith("solve(*args, **kwargs)\nSolves a given polynomial or matrix model.")
    assert "Overloaded function" not in solve_doc and "->" not in solve_doc.splitlines()[0]
    tune_doc = GurobiClient.tune.__doc__
    assert tune_doc.startswith("tune(*args, **kwargs)\nTune parameters for a given model.")
    assert "Overloaded function" not in tune_doc
    assert GurobiClientParameters.time_limit.__doc__ == \
        "Set the time limit in seconds.\n\n:type: :obj:`float`\n"
    assert GurobiClientResultStatus.status_code.__doc__ == \
        "Description of the status.\n\n:type: :obj:`str`\n"
    assert GurobiClientResultStatus.value.__doc__ == \
        "The value of the status code.\n\n:type: :obj:`int`\n"
    assert GurobiClientResultTiming.__doc__ == \
        "A class that provides various types of execution time-related information."
    assert GurobiClient.__doc__ == "A class for using Gurobi client."


# --- solving -------------------------------------------------------------------


def test_solve_reads_back_solution_status_and_timing():
    client = GurobiClient()
    assert client.version == "9.5.1"
    g = k.BinarySymbolGenerator()
    q = g.array(3)
    f = 2 * q[0] * q[1] - q[0] - q[2] + 1
    result = client.solve(f)
    assert type(result) is GurobiClientResult
    assert len(result) == 1
    assert [f"energy = {s.energy}, q = {q.decode(s.values)}" for s in result] == \
        ['energy = -1.0, q = [1. 0. 1.]']
    assert result[0].frequency == 1
    with pytest.raises(IndexError):
        result[1]
    with pytest.raises(TypeError):
        result[-1]
    assert [s.values for s in result[-1:]] == [[1, 0, 1]]
    status, timing = result.status, result.timing
    del result
    assert status.optimal and not status.time_limit
    assert (status.value, status.status_code) == (2, "OPTIMAL")
    assert timing() == pytest.approx(timing.runtime * 1000.0)
    with pytest.raises(AttributeError):
        status.value = 3


POLYS = [(k.BinaryPoly, [0, 1]), (k.BinaryIntPoly, [0, 1]), (k.IsingPoly, [-1, 1]),
         (k.IsingIntPoly, [-1, 1])]


@pytest.mark.parametrize("cls,values", POLYS)
def test_every_polynomial_kind_reaches_its_minimum(cls, values):
    x = [var(cls, i) for i in range(4)]
    f = 3 * x[0] * x[1] - 2 * x[1] * x[2] + x[2] * x[3] - x[0] + 2 * x[3] + 1
    result = GurobiClient().solve(f)
    assert len(result) == 1
    s = result[0]
    assert set(s.values) <= set(values)
    assert s.energy == pytest.approx(brute_minimum(f, values, 4))
    with pytest.raises(TypeError):
        GurobiClient().solve(poly=f)
    with pytest.raises(IndexError, match="Poly must be quadratic"):
        GurobiClient().solve(x[0] * x[1] * x[2])


MATRICES = [(k.BinaryMatrix, 0.5, [0, 1]), (k.BinaryIntMatrix, 3, [0, 1]),
            (k.IsingMatrix, 0.5, [-1, 1]), (k.IsingIntMatrix, 3, [-1, 1])]


@pytest.mark.parametrize("cls,constant,values", MATRICES)
def test_matrices_with_and_without_constant(cls, constant, values):
    m = cls([[1, -2, 3], [0, 1, -4], [0, 0, -1]])
    client = GurobiClient()
    result = client.solve(matrix=m, constant=constant)
    best = min(m.evaluate(list(xs)) for xs in itertools.product(values, repeat=3))
    assert result[0].energy == pytest.approx(best + constant)
    assert set(result[0].values) <= set(values)
    assert client.solve(matrix=m)[0].energy == pytest.approx(best)


def test_time_limit_without_solution():
    client = GurobiClient()
    client.parameters.time_limit = 0
    result = client.solve(var(k.BinaryPoly, 0))
    assert len(result) == 0 and result.solutions == [] and list(result) == []
    assert result.status.time_limit and result.status.status_code == "TIME_LIMIT"
    assert result.annealing_time_ms == int(result.timing.runtime * 1000)


def test_model_and_solution_files(tmp_path):
    client = GurobiClient()
    client.write_model = str(tmp_path / "m.lp")
    client.write_solution = str(tmp_path / "s.sol")
    client.solve(-var(k.BinaryPoly, 1))
    assert (tmp_path / "m.lp").read_text().splitlines()[0] == "vars 2"
    assert "x 1 1" in (tmp_path / "s.sol").read_text().splitlines()


# --- through the Solver --------------------------------------------------------


def test_solver_hands_binary_constraints_to_gurobi():
    x = [var(k.BinaryPoly, i) for i in range(4)]
    objective = -x[0] - 2 * x[1] - 3 * x[2] - x[3] + 2 * x[0] * x[3]
    # The weight plays no part: the constraint is enforced exactly.
    model = k.BinaryQuadraticModel(objective, penalty(x[1] + x[2] + x[3], le=1) * 0.001)
    solver = Solver(client=GurobiClient())
    result = solver.solve(model)
    assert type(solver.client) is GurobiClient
    assert len(result) == 1
    best = result[0]
    assert best.is_feasible
    assert best.energy == -4.0  # x0 and x2
    assert [best.values[i] for i in range(4)] == [1, 0, 1, 0]
    assert type(solver.client_result) is GurobiClientResult
    assert solver.execution_time == solver.client_result.annealing_time_ms


def test_solver_int_constraints_and_ising_models():
    x = [var(k.BinaryIntPoly, i) for i in range(3)]
    solver = Solver(GurobiClient())
    result = solver.solve(k.BinaryIntQuadraticModel(-x[0] - x[1] - x[2], equal_to(x[0] + x[1] + x[2], 2) * 1))
    assert [s.energy for s in result] == [-2]
    # A strict int relation is not relaxed to a non-strict one.
    strict = penalty(x[0] + x[1] + x[2], lt=2)
    result = solver.solve(k.BinaryIntQuadraticModel(-x[0] - x[1] - x[2], strict * 1))
    assert [s.energy for s in result] == [-1]
    # Ising models fold their weighted penalties in.
    s = [var(k.IsingPoly, i) for i in range(2)]
    model = k.IsingQuadraticModel(s[0] + s[1], equal_to(s[0] + s[1], 0) * 10.0)
    result = solver.solve(model)
    assert len(result) == 1 and result[0].is_feasible
    assert sorted(result[0].values.values()) == [-1, 1]


def test_solver_with_matrix_and_constraint_inputs():
    solver = Solver(GurobiClient())
    m = k.BinaryMatrix([[-1, 2], [0, -1]])
    assert solver.solve(matrix=m, constant=1.5)[0].energy == pytest.approx(0.5)
    x0, x1 = var(k.BinaryPoly, 0), var(k.BinaryPoly, 1)
    result = solver.solve(equal_to(x0 + x1, 1))
    assert len(result) == 1 and sorted(result[0].values.values()) == [0, 1]


# --- tuning --------------------------------------------------------------------


def test_tune_every_input_kind(tmp_path):
    client = GurobiClient()
    client.parameters.tune_file = str(tmp_path / "best.prm")
    x = [var(k.BinaryPoly, i) for i in range(2)]
    inputs = [
        dict(model=k.BinaryQuadraticModel(x[0] * x[1], equal_to(x[0] + x[1], 1))),
        dict(model=k.BinaryIntQuadraticModel(var(k.BinaryIntPoly, 0))),
        dict(model=k.IsingQuadraticModel(var(k.IsingPoly, 0))),
        dict(model=k.IsingIntQuadraticModel(var(k.IsingIntPoly, 0))),
        dict(matrix=k.BinaryMatrix([[1]])),
        dict(matrix=k.IsingIntMatrix([[1]]), constant=3),
    ]
    for kwargs in inputs:
        assert client.tune(**kwargs) == str(tmp_path / "best.prm")
    for cls, _ in POLYS:
        assert client.tune(var(cls, 0)) == str(tmp_path / "best.prm")
    assert "MIPFocus 1" in (tmp_path / "best.prm").read_text().splitlines()
    # Without tune_file: a new file in the temporary folder each time.
    fresh = GurobiClient()
    a, b = fresh.tune(x[0]), fresh.tune(x[1])
    try:
        assert a != b
        assert all(p.endswith(".prm") and os.path.exists(p) for p in (a, b))
    finally:
        for p in (a, b):
            os.remove(p)
    # No tuning result: None, and tune_file stays untouched.
    none = GurobiClient()
    none.parameters.tune_time_limit = 0
    none.parameters.tune_file = str(tmp_path / "none.prm")
    assert none.tune(x[0]) is None
    assert not (tmp_path / "none.prm").exists()


# --- library search and interruption, each in a fresh process ------------------


def test_missing_library_is_a_clear_error_until_a_path_is_given():
    env = {key: value for key, value in os.environ.items() if key != "GUROBI_HOME"}
    code = f"""
from kestrin.client import GurobiClient
c = GurobiClient()
try:
    c.version
except RuntimeError as e:
    print("error:", e)
c.gurobi_path = {STAND_IN!r}
print("version:", c.version)
"""
    out = run_python(code, env)
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[0].startswith(
        "error: Could not find the Gurobi shared library. Looked in: [/opt/gurobi951/linux64/lib/")
    assert lines[0].endswith("]. If you know where it is, pass the full path to "
                             "'LoadGurobiDynamicLibrary()'.")
    assert lines[1] == "version: 9.5.1"


def test_refused_license_is_reported():
    env = dict(os.environ, KESTRIN_GUROBI_STAND_IN_REFUSE="1")
    code = f"""
from kestrin.client import GurobiClient
c = GurobiClient()
c.gurobi_path = {STAND_IN!r}
try:
    c.version
except RuntimeError as e:
    print(e)
"""
    out = run_python(code, env)
    assert out.stdout.strip() == "10009: No license for the stand-in optimiser", out.stderr


def test_ctrl_c_ends_the_optimisation(tmp_path):
    started = tmp_path / "started"
    env = dict(os.environ, KESTRIN_GUROBI_STAND_IN_DELAY_MS="60000",
               KESTRIN_GUROBI_STAND_IN_STARTED=str(started))
    code = f"""
import kestrin
from kestrin import Solver
from kestrin.client import GurobiClient
c = GurobiClient()
c.gurobi_path = {STAND_IN!r}
c.write_solution = {str(tmp_path / "s.sol")!r}
solver = Solver(c)
try:
    solver.solve(kestrin.BinaryPoly({{(0,): 1}}))
except KeyboardInterrupt as e:
    print(e, solver.client_result is None)
"""
    env["PYTHONPATH"] = os.pathsep.join(p for p in sys.path if p)
    child = subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        for _ in range(1200):
            if started.exists() or child.poll() is not None:
                break
            time.sleep(0.05)
        assert started.exists(), child.stderr.read() if child.poll() is not None else ""
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
    assert out.strip() == "KeyboardInterrupt True", err
    assert not (tmp_path / "s.sol").exists()


def test_solver_int_constraint_alone_and_failed_job_keeps_results():
    x0, x1 = var(k.BinaryIntPoly, 0), var(k.BinaryIntPoly, 1)
    solver = Solver(GurobiClient())
    # An int constraint alone is solved in a double model with int constraints.
    result = solver.solve(equal_to(x0 + x1, 1))
    assert len(result) == 1 and type(result[0].energy) is float
    assert sum(result[0].values.values()) == 1
    previous = [s.values for s in solver.logical_result]
    # The stand-in enumerates at most 24 variables: the library's error code
    # and message reach Python, and the earlier results stay.
    with pytest.raises(RuntimeError, match="^10010: "):
        solver.solve(k.BinarySymbolGenerator().array(25).sum())
    assert [s.values for s in solver.logical_result] == previous
