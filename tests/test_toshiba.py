"""The Toshiba SBM and SQBM+ client classes, alone and inside a Solver, against
a fake service that records every request and can answer from the posted
problem by enumeration."""

import io
import itertools
import json
import urllib.error
import urllib.request

import h5py
import numpy as np
import pytest

from kestrin import (BinaryIntMatrix, BinaryIntPoly, BinaryIntQuadraticModel, BinaryMatrix,
                     BinaryPoly, BinaryQuadraticModel, IsingMatrix, IsingPoly, Solver)
from kestrin.client import (ClientSolution, ToshibaClient, ToshibaClientParameters,
                            ToshibaClientQapData, ToshibaClientResult,
                            ToshibaClientShiftData, ToshibaClientStatisticalInformation,
                            ToshibaClientTspData, ToshibaSQBM2Client,
                            ToshibaSQBM2ClientParameters, ToshibaSQBM2ClientResult,
                            ToshibaSQBM2ClientResultOthersSolution,
                            ToshibaSQBM2ClientResultParameters)
from kestrin.constraint import clamp, equal_to, greater_equal, less_equal, one_hot, penalty

from fake_services.process import FakeToshiba, service_fixture

HEADER = b"%%MatrixMarket matrix coordinate real symmetric\n"


service = service_fixture(FakeToshiba)


@pytest.fixture
def sbm(service):
    service.set(solve_body='{"result":[1,0,1],"value":-2}')
    return ToshibaClient(token="tok", url=service.url)


@pytest.fixture
def sqbm(service):
    service.set(solve_body='{"result":[1,0,1],"value":-2,"count":1}')
    return ToshibaSQBM2Client(token="tok", url=service.url)


def f3():
    """2 q0 q1 - q0 - q2 + 1."""
    return BinaryPoly({(0, 1): 2.0, (0,): -1.0, (2,): -1.0, (): 1.0})


def read_h5(body):
    return h5py.File(io.BytesIO(body), "r")


def csr_entries(group, columns):
    """(row, column) -> value of a CSR group, read with h5py alone. The offsets
    must count the values, and each row's columns rise strictly inside
    `columns`: a duplicate or an unsorted entry fails here, not later."""
    assert group["data"].attrs["format"] in ("csr", b"csr")
    data, indptr, indices = (group[k][()] for k in ("data", "indptr", "indices"))
    assert data.dtype == np.float32
    assert indptr.dtype == indices.dtype == np.uint32
    assert indptr[0] == 0 and indptr[-1] == len(data) == len(indices)
    entries = {}
    for r in range(len(indptr) - 1):
        cols = indices[indptr[r]:indptr[r + 1]].tolist()
        assert cols == sorted(set(cols)) and all(c < columns for c in cols), (r, cols)
        values = data[indptr[r]:indptr[r + 1]]
        entries.update(((r, c), float(v)) for c, v in zip(cols, values))
    return entries


# --- settings ------------------------------------------------------------------


def test_sbm_defaults_constructor_and_setters():
    c = ToshibaClient()
    assert (c.solver, c.url, c.token, c.proxy) == ("ising", "", "", None)
    assert c.write_request_data is None and c.write_response_data is None
    p = c.parameters
    names = ["steps", "loops", "timeout", "maxwait", "target", "prefer", "stats", "C", "dt",
             "maxout", "algo", "deeper"]
    assert [getattr(p, n) for n in names] == [None] * 12
    assert c.num_bits == 100000

    c = ToshibaClient("t", "qap", "http://h:1/x", "")
    assert (c.token, c.solver, c.url, c.proxy) == ("t", "qap", "http://h:1/x/", None)
    with pytest.raises(ValueError, match="solver is not appropriately chosen"):
        ToshibaClient(solver="x")
    with pytest.raises(ValueError, match="url is empty"):
        c.url = ""
    assert c.url == "http://h:1/x/"
    c.proxy = ""
    assert c.proxy == ""
    for bad in ("Ising", "ising ", ""):
        with pytest.raises(ValueError):
            c.solver = bad
    assert c.solver == "qap"


def test_sbm_parameter_conversions():
    p = ToshibaClient().parameters
    p.C = 0.1
    assert p.C == 0.10000000149011612
    p.algo = 2
    assert p.algo == 2.0
    p.timeout = 3
    assert p.timeout == 3.0
    with pytest.raises(ValueError, match="time_out must be >= 0"):
        p.timeout = -0.5
    with pytest.raises(ValueError, match="maxwait must be >= 0"):
        p.maxwait = -1
    assert p.timeout == 3.0 and p.maxwait is None
    p.prefer = "SpEeD"
    p.stats = "FULL"
    assert (p.prefer, p.stats) == ("speed", "full")
    with pytest.raises(IndexError, match="bimap<>: invalid key"):
        p.stats = "fast"
    assert p.stats == "full"
    for bad in (1.5, None, 2 ** 31):
        with pytest.raises(TypeError):
            p.steps = bad
    assert p.steps is None


def test_parameters_refer_to_their_client():
    for cls in (ToshibaClient, ToshibaSQBM2Client):
        c = cls()
        c.parameters.steps = 10
        assert c.parameters.steps == 10
        p = c.parameters
        del c
        p.loops = 3  # still valid: it keeps the client alive
        assert p.loops == 3
        with pytest.raises(AttributeError):
            cls().parameters = p


@pytest.mark.parametrize("cls", [ToshibaClientParameters, ToshibaClientResult,
                                 ToshibaClientStatisticalInformation, ToshibaClientTspData,
                                 ToshibaSQBM2ClientParameters, ToshibaSQBM2ClientResult,
                                 ToshibaSQBM2ClientResultParameters,
                                 ToshibaSQBM2ClientResultOthersSolution, ClientSolution])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_sqbm_defaults_and_text_settings():
    c = ToshibaSQBM2Client(url="http://h:1")
    assert (c.url, c.token, c.proxy, c.request_data_type, c.solver) == (
        "http://h:1/", "", None, "hdf5", "auto")
    c.request_data_type = "MatrixMarket"
    c.solver = "QPLIB"
    assert (c.request_data_type, c.solver) == ("matrixmarket", "qplib")
    for name in ("request_data_type", "solver"):
        with pytest.raises(IndexError, match="bimap<>: invalid key"):
            setattr(c, name, "csv")
    assert (c.request_data_type, c.solver) == ("matrixmarket", "qplib")
    p = c.parameters
    with pytest.raises(ValueError, match="timeout must be >= 0"):
        p.timeout = -0.001
    p.timeout = 0
    p.algo = "20"
    p.algos = "2.*"
    assert (p.timeout, p.algo, p.algos) == (0.0, "20", "2.*")
    with pytest.raises(ValueError, match="This algo is not supported."):
        p.algo = "21"
    assert c.num_bits == 100000


def test_solve_docstrings_have_no_generated_signature():
    for cls in (ToshibaClient, ToshibaSQBM2Client):
        assert cls.solve.__doc__.startswith(
            "solve(*args, **kwargs)\nSolves a given polynomial or matrix model.")
        assert "Overloaded function" not in cls.solve.__doc__


# --- SBM requests and results ---------------------------------------------------


def test_sbm_solve_request_and_result(service, sbm):
    sbm.parameters.steps = 100
    sbm.parameters.C = 2
    result = sbm.solve(f3())
    requests = service.requests()
    assert [r["path"] for r in requests] == ["/sbm/healthcheck", "/sbm/solver/ising?C=2&steps=100"]
    assert all(r["authorization"] == "Bearer tok" for r in requests)
    post = requests[1]
    assert post["content_type"] == "application/octet-stream"
    lines = post["body"].split(b"\n")
    assert post["body"].startswith(HEADER) and lines[1] == b"3 3 3"
    assert sorted(lines[2:]) == [b"1 1 -1.000000", b"2 1 2.000000", b"3 3 -1.000000"]
    assert isinstance(result, ToshibaClientResult)
    assert len(result) == 1
    s = result[0]
    assert (s.values, s.energy, s.frequency) == ([1, 0, 1], -1.0, 1)
    assert result.others is None and result.stats is None and result.NAME is None
    assert result.message == "finished"


def test_sbm_matrix_and_ising_solves(service, sbm):
    service.set(solve_body='{"result":[0],"value":0,"others":[{"result":[1],"value":3},'
                           '{"result":[0],"value":-1}]}')
    result = sbm.solve(IsingPoly({(0,): 1.0}))
    assert service.solves()[0]["body"] == HEADER + b"1 1 1\n1 1 2.000000"
    assert [s.values for s in result] == [[-1], [-1], [1]]
    assert [s.energy for s in result] == [-1.0, -2.0, 2.0]
    assert [s.values for s in result.others] == [[0], [1]]

    m = IsingMatrix(np.array([[1.0]]))
    result = sbm.solve(m, 2.5)
    assert service.solves()[-1]["body"].endswith(b"\n1 1 2.000000")
    assert result[0].energy == pytest.approx(0 + 1.5)
    assert sbm.solve(BinaryIntMatrix(np.array([[0, 1], [0, 0]])))[0].energy == 0.0
    assert sbm.solve(matrix=BinaryIntMatrix(np.array([[0, 1], [0, 0]])), constant=3)[0].energy == 3.0
    with pytest.raises(TypeError):
        sbm.solve(BinaryIntMatrix(np.array([[0, 1], [0, 0]])), 1.5)
    before = len(service.requests())
    with pytest.raises(ValueError, match="argument poly must be quadratic equation"):
        sbm.solve(BinaryPoly({(0, 1, 2): 1.0}))
    with pytest.raises(ValueError, match="matrix MUST contain non-zero elements."):
        sbm.solve(BinaryMatrix(2))
    assert len(service.requests()) == before


def test_sbm_problem_texts(service, sbm):
    service.set(solve_body='{"result":[0,1],"value":12}')
    result = sbm.solve(ToshibaClientTspData("abc"))
    solves = service.solves()
    assert solves[-1]["path"] == "/sbm/solver/tsp?" and solves[-1]["body"] == b"abc"
    assert (result[0].values, result[0].energy) == ([0, 1], 12.0)
    assert sbm.solver == "ising"
    sbm.solve(ToshibaClientQapData(""))
    assert service.solves()[-1]["path"] == "/sbm/solver/qap?"
    service.set(solve_body='{"result":[0,1],"value":12}')
    sbm.parameters.timeout = 1.5
    sbm.solve(ToshibaClientShiftData("{}"))
    first, second = service.solves()
    assert (first["path"], first["body"], first["authorization"]) == ("/sbm/solver/ising", b"", "")
    assert second["path"] == "/sbm/solver/shift?timeout=1.5"
    assert (second["content_type"], second["authorization"]) == ("application/json", "")


def test_sbm_result_members_and_sequence(service, sbm):
    service.set(solve_body="""{"result":[1,1],"value":-1,"wait":0.5,"time":0.0123,"id":"r1",
        "runs":4,"message":"timeout","NAME":"p","dt":0.5,"deeper":3,"algo":1,"steps":9,"C":0.25,
        "others":[{"result":[0,1],"value":2},{"result":[1,0],"value":1}],
        "stats":{"avg":1.5,"stddev":0.5,"histogram_width":2,"histogram":[[-3,10],[4,1]],"hits":7}}""")
    r = sbm.solve(f3())
    assert (r.id, r.runs, r.message, r.value, r.NAME) == ("r1", 4, "timeout", -1.0, "p")
    assert (r.dt, r.deeper, r.algo, r.steps, r.C) == (0.5, 3, 1, 9, 0.25)
    assert (r.timing.wait, r.timing.time, r.annealing_time_ms) == (0.5, 0.0123, 12)
    assert r.timing() == pytest.approx(12.3)
    st = r.stats
    assert (st.avg, st.stddev, st.histogram_width, st.histogram) == (1.5, 0.5, 2, [(-3, 10), (4, 1)])
    assert [s.energy for s in r] == [0.0, 2.0, 3.0]
    assert [s.energy for s in r[::-1]] == [3.0, 2.0, 0.0]
    assert r[5:2] == [] and len(r) == 3
    with pytest.raises(ValueError):
        r[::0]
    with pytest.raises(IndexError):
        r[3]
    with pytest.raises(TypeError):
        r[-1]
    copy = r[0]
    solutions = r.solutions
    del r
    assert solutions[1].energy == 2.0 and copy.values == [1, 1]


def test_sbm_errors_and_version(service, sbm):
    assert sbm.version == "1.2.3"
    assert ToshibaClient(url="http://127.0.0.1:1").version == "unknown"
    sbm.max_reply_size = 10  # the version reply has 20 bytes
    assert sbm.version == "unknown"
    sbm.max_reply_size = 1 << 30
    with pytest.raises(ValueError, match="Invalid URL"):
        ToshibaClient().version
    service.set(health_status=503)
    with pytest.raises(RuntimeError, match="503 Service Unavailable\nhealth"):
        sbm.solve(f3())
    assert service.solves() == []
    service.set(health_status=404, solve_status=400, solve_body="bad")
    with pytest.raises(RuntimeError, match="400 Bad Request\nbad"):
        sbm.solve(f3())
    service.set(solve_body="[]")
    with pytest.raises(RuntimeError, match="timing json data is not in the object form."):
        sbm.solve(f3())


def test_dumps(service, sbm, tmp_path):
    sbm.write_request_data = str(tmp_path / "req.txt")
    sbm.write_response_data = str(tmp_path / "res.json")
    sbm.solve(f3())
    assert (tmp_path / "req.txt").read_bytes().startswith(HEADER)
    assert (tmp_path / "res.json").read_text() == '{"result":[1,0,1],"value":-2}'
    sbm.write_request_data = str(tmp_path / "missing" / "req.txt")
    with pytest.raises(RuntimeError, match="Failed to write file: "):
        sbm.solve(f3())


# --- SQBM+ requests and results --------------------------------------------------


def test_sqbm_hdf5_bodies(service, sqbm):
    result = sqbm.solve(f3())
    post = service.solves()[0]
    assert post["path"] == "/sbm/solver/qubo?"
    assert result[0].energy == -1.0
    with read_h5(post["body"]) as f:
        data = f["qubo"]["data"]
        assert data.attrs["format"] in ("dense", b"dense")
        assert data.dtype == np.float32
        assert data[()].tolist() == [[-1, 2, 0], [0, 0, 0], [0, 0, -1]]

    sqbm.solve(BinaryPoly({(5,): 0.1}))
    with read_h5(service.solves()[-1]["body"]) as f:
        g = f["qubo"]
        assert g["data"].attrs["format"] in ("csr", b"csr")
        assert g["data"][()].tolist() == [np.float32(0.1)]
        assert g["indices"][()].tolist() == [5]
        assert g["indptr"][()].tolist() == [0, 0, 0, 0, 0, 0, 1]
        assert g["indptr"].dtype == np.uint32

    sqbm.solve(BinaryIntPoly({(): 3}))
    with read_h5(service.solves()[-1]["body"]) as f:
        assert f["qubo"]["data"][()].tolist() == [[0.0]]

    sqbm.solve(BinaryIntMatrix(4))
    with read_h5(service.solves()[-1]["body"]) as f:
        assert f["qubo"]["data"].shape == (4, 4)


# Six terms (the constant counted) over the 15 cells of five variables' upper
# triangle: at most one half, so the writer takes the CSR form. Two products in
# row 0, whose columns must come sorted, one in row 1, and linear terms alone in
# their rows.
SPARSE_OBJECTIVES = [
    (BinaryPoly, BinaryQuadraticModel,
     {(0, 3): 2.0, (1, 4): -1.5, (0, 4): 3.0, (2,): 0.5, (4,): -1.0, (): 2.0}),
    (BinaryIntPoly, BinaryIntQuadraticModel,
     {(0, 3): 2, (1, 4): -3, (0, 4): 5, (2,): 1, (4,): -1, (): 2}),
]


def dense_of(terms, n, scale):
    """The upper-triangular QUBO of `terms` (product terms at (i, j), i < j; linear
    terms on the diagonal; the constant left out), every value times `scale`."""
    m = np.zeros((n, n))
    for key, c in terms.items():
        if key:
            m[key[0], key[-1]] += scale * c
    return m


@pytest.mark.parametrize("route", ["qubo", "qplib"])
@pytest.mark.parametrize("poly_class,model_class,terms", SPARSE_OBJECTIVES,
                         ids=["double", "int"])
def test_sqbm_sparse_objective_matches_its_dense_form(service, route, poly_class, model_class,
                                                      terms):
    poly = poly_class(terms)
    service.set(solve_body='{"result":[1,0,1,0,1],"value":-2,"count":1}')
    client = ToshibaSQBM2Client(url=service.url)
    if route == "qubo":
        client.solve(poly)
        scale, groups = 1, ["qubo"]
    else:
        q = [poly_class({(i,): 1}) for i in range(2)]
        Solver(client).solve(model_class(poly, less_equal(q[0] + q[1], 1)))
        scale, groups = 2, ["constraints", "linear", "qubo"]  # it holds twice each value
    post = service.solves()[0]
    assert post["path"] == f"/sbm/solver/{route}?"
    with read_h5(post["body"]) as f:
        assert sorted(f.keys()) == groups
        g = f["qubo"]
        assert g["indptr"].shape == (6,)
        entries = csr_entries(g, 5)
    expected = dense_of(terms, 5, scale)
    assert entries == {(int(i), int(j)): float(expected[i, j])
                       for i, j in zip(*np.nonzero(expected))}


def test_sqbm_matrix_market_and_ising(service, sqbm):
    sqbm.request_data_type = "matrixmarket"
    sqbm.solver = "qplib"  # the client's own solve always posts to "qubo"
    result = sqbm.solve(f3())
    post = service.solves()[0]
    assert post["path"] == "/sbm/solver/qubo?" and post["body"].split(b"\n")[1] == b"3 3 3"
    assert result[0].energy == -1.0
    service.set(solve_body='{"result":[0],"value":0,"count":2,"others":[{"result":[1],'
                           '"value":1,"count":1,"param":{"algo":20,"C":0.5,"dt":1,"steps":4}}]}')
    r = sqbm.solve(IsingPoly({(0,): 1.0}))
    assert [s.values for s in r] == [[-1], [1]]
    assert r[0].frequency == 2
    other = r.others[0]
    assert isinstance(other, ToshibaSQBM2ClientResultOthersSolution)
    assert (other.values, other.energy, other.frequency) == ([1], 0.0, 1)
    assert (other.parameters.algo, other.parameters.C, other.parameters.dt,
            other.parameters.steps) == (20, 0.5, 1.0, 4)
    with pytest.raises(ValueError, match="matrix MUST contain non-zero elements."):
        sqbm.solve(BinaryMatrix(1))


def test_sqbm_no_result_and_messages(service, sqbm, tmp_path):
    sqbm.write_response_data = str(tmp_path / "res.json")
    service.set(solve_status=400, solve_body="no result")
    r = sqbm.solve(f3())
    assert len(r) == 0 and r.others is None and r.message == "finished"
    assert not (tmp_path / "res.json").exists()
    service.set(solve_status=400, solve_body="No result")
    with pytest.raises(RuntimeError, match="400 Bad Request\nNo result"):
        sqbm.solve(f3())
    service.set(solve_body='{"message":"max results","param":{"algo":15,"steps":7}}')
    r = sqbm.solve(f3())
    assert r.message == "max results"
    assert (r.parameters.algo, r.parameters.steps) == (15, 7)


# --- Solver -------------------------------------------------------------------------


def brute_force_best(objective, constraints, n):
    best = None
    for x in itertools.product((0, 1), repeat=n):
        if not all(ok(x) for ok in constraints):
            continue
        e = objective(x)
        if best is None or e < best:
            best = e
    return best


def test_solver_with_sbm_folds_penalties(service):
    service.set(solve_mode="enumerate")
    q = [BinaryPoly({(i,): 1.0}) for i in range(3)]
    objective = -(q[0] + 2 * q[1] + 3 * q[2])
    model = BinaryQuadraticModel(objective, one_hot(q[0] + q[1] + q[2]) * 10.0)
    solver = Solver(ToshibaClient(url=service.url))
    result = solver.solve(model)
    assert len(result) >= 1
    best = result[0]
    assert best.is_feasible and best.values == {0: 0, 1: 0, 2: 1} and best.energy == -3.0
    assert service.solves()[0]["path"] == "/sbm/solver/ising?"
    assert isinstance(solver.client_result, ToshibaClientResult)
    with pytest.raises(IndexError, match="The problem size is 100001 and exceeds the maximum "
                                         "number of bits of 100000"):
        solver.solve(BinaryPoly({(i,): 1.0 for i in range(100001)}))


def test_solver_with_sqbm_routes_linear_constraints(service):
    service.set(solve_mode="enumerate")
    q = [BinaryPoly({(i,): 1.0}) for i in range(3)]
    objective = -(q[0] + 2 * q[1] + 3 * q[2]) + 2 * q[1] * q[2]
    model = BinaryQuadraticModel(objective, less_equal(q[0] + q[1] + q[2], 1) * 1.0)
    client = ToshibaSQBM2Client(url=service.url)
    solver = Solver(client)
    result = solver.solve(model)
    post = service.solves()[0]
    assert post["path"] == "/sbm/solver/qplib?"
    with read_h5(post["body"]) as f:
        assert sorted(f.keys()) == ["constraints", "linear", "qubo"]
        assert f["constraints"]["upper"]["data"][()].tolist() == [1.0]
        assert f["constraints"]["lower"]["data"][()].tolist() == [-np.inf]
        assert f["linear"]["data"][()].tolist() == [0.0, 0.0, 0.0]
    expected = brute_force_best(lambda x: -(x[0] + 2 * x[1] + 3 * x[2]) + 2 * x[1] * x[2],
                                [lambda x: sum(x) <= 1], 3)
    assert result[0].energy == expected and result[0].is_feasible

    service.set(solve_mode="enumerate")
    solver.client.solver = "qubo"
    result = solver.solve(model)
    assert service.solves()[0]["path"] == "/sbm/solver/qubo?"
    assert result[0].energy == expected

    solver.client.solver = "auto"
    solver.client.request_data_type = "matrixmarket"
    service.set(solve_mode="enumerate")
    with pytest.raises(ValueError, match="qplib solver only supports hdf5 format."):
        solver.solve(model)
    assert service.solves() == []
    assert client.solver == "auto" and client.request_data_type == "hdf5"


INF = float("inf")
# A row q0 + q1 + constant with its relation, and the bounds of q0 + q1 worked
# out by hand: the constant comes off each finite bound. "<" and ">" keep their
# 1e-10 margin only in single precision, where it vanishes at these values, so
# an integer-valued row is written as "<=" and ">=" would be (q0 + q1 + 3 < 4
# gives q0 + q1 <= 1). A clamp with a side at the row's extreme keeps the other
# side alone.
ROW_BOUNDS = [
    ("le", lambda p: less_equal(p, 4), 3, (-INF, 1)),
    ("le-negative", lambda p: less_equal(p, 0), -1, (-INF, 1)),
    ("lt", lambda p: penalty(p, lt=4), 3, (-INF, 1)),
    ("ge", lambda p: greater_equal(p, 4), 3, (1, INF)),
    ("ge-negative", lambda p: greater_equal(p, -1), -2, (1, INF)),
    ("gt", lambda p: penalty(p, gt=4), 3, (1, INF)),
    ("eq", lambda p: equal_to(p, 4), 3, (1, 1)),
    ("eq-negative", lambda p: equal_to(p, -1), -2, (1, 1)),
    ("clamp-top-at-maximum", lambda p: clamp(p, 4, 5), 3, (1, INF)),
    ("clamp-bottom-at-minimum", lambda p: clamp(p, 3, 4), 3, (-INF, 1)),
    ("penalty-only", lambda p: penalty(p), -1, (1, 1)),  # a penalty's row requires 0
]
ROW_BOUNDS_FRACTIONAL = [
    ("le-fraction", lambda p: less_equal(p, 2), 0.75, (-INF, 1.25)),
    ("lt-fraction", lambda p: penalty(p, lt=2), 0.25, (-INF, 1.75)),
    ("ge-fraction", lambda p: greater_equal(p, 0.25), -0.5, (0.75, INF)),
    ("gt-fraction", lambda p: penalty(p, gt=0.5), -0.25, (0.75, INF)),
    ("eq-fraction", lambda p: equal_to(p, 1.5), 0.5, (1, 1)),
]


def solve_double(client, row):
    q = [BinaryPoly({(i,): 1.0}) for i in range(3)]
    Solver(client).solve(BinaryQuadraticModel(q[0] * q[1] + q[2], row(q[0] + q[1])))


def solve_int(client, row):
    q = [BinaryIntPoly({(i,): 1}) for i in range(3)]
    Solver(client).solve(BinaryIntQuadraticModel(q[0] * q[1] + q[2], row(q[0] + q[1])))


def solve_int_rows_alone(client, row):
    # No objective: a double model with integer rows, written with a dummy third
    # variable in no row.
    q = [BinaryIntPoly({(i,): 1}) for i in range(2)]
    Solver(client).solve(row(q[0] + q[1]))


ROW_CASES = [pytest.param(solve, build, constant, bounds, id=f"{kind}-{name}")
             for kind, solve, table in [("double", solve_double,
                                         ROW_BOUNDS + ROW_BOUNDS_FRACTIONAL),
                                        ("int", solve_int, ROW_BOUNDS),
                                        ("int-rows-alone", solve_int_rows_alone, ROW_BOUNDS)]
             for name, build, constant, bounds in table]


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # penalty(..., gt=...)
@pytest.mark.parametrize("solve,build,constant,bounds", ROW_CASES)
def test_solver_with_sqbm_writes_row_bounds_net_of_the_constant(service, solve, build, constant,
                                                                 bounds):
    service.set(solve_body='{"result":[1,0,1],"value":-2,"count":1}')
    solve(ToshibaSQBM2Client(url=service.url), lambda p: build(p + constant))
    post = service.solves()[0]
    assert post["path"] == "/sbm/solver/qplib?"
    with read_h5(post["body"]) as f:
        c = f["constraints"]
        assert (c["lower"]["data"].dtype, c["upper"]["data"].dtype) == (np.float32, np.float32)
        lower, upper = c["lower"]["data"][()].tolist(), c["upper"]["data"][()].tolist()
        coefficients = csr_entries(c["coeff"], 3)
    assert (lower, upper) == ([bounds[0]], [bounds[1]])
    assert coefficients == {(0, 0): 1.0, (0, 1): 1.0}


def test_solver_with_sqbm_quadratic_constraint_and_ising(service):
    service.set(solve_mode="enumerate")
    q = [BinaryPoly({(i,): 1.0}) for i in range(2)]
    model = BinaryQuadraticModel(-(q[0] + q[1]), one_hot(q[0] * q[1] + q[0]) * 5.0)
    solver = Solver(ToshibaSQBM2Client(url=service.url))
    solver.solve(model)
    assert service.solves()[0]["path"] == "/sbm/solver/qubo?"

    service.set(solve_mode="enumerate")
    result = solver.solve(IsingPoly({(0, 1): 1.0, (0,): 0.5}))
    assert service.solves()[0]["path"] == "/sbm/solver/qubo?"
    assert result[0].energy == pytest.approx(-1.5)
    assert set(result[0].values.values()) <= {-1, 1}


# --- the stand-in's reading of problem files -----------------------------------------


def csr(indptr, indices, data, dtypes=(np.uint32, np.uint32, np.float32)):
    return "csr", {"data": np.array(data, dtypes[2]), "indptr": np.array(indptr, dtypes[0]),
                   "indices": np.array(indices, dtypes[1])}


def dense(values, dtype=np.float32):
    return "dense", {"data": np.array(values, dtype)}


# Shaped like the writer's files: -2 x0 + 4 x0 x1 - 4 x2 (twice that in the
# qplib objective) and, for "qplib", the row x0 + x1 + x2 <= 1.
GOOD_GROUPS = {
    "qubo": {"qubo": csr([0, 2, 2, 3], [0, 1, 2], [-2, 4, -4])},
    "qplib": {"qubo": csr([0, 2, 2, 3], [0, 1, 2], [-4, 8, -8]),
              "linear": dense([0, 0, 0]),
              "constraints/coeff": csr([0, 3], [0, 1, 2], [1, 1, 1]),
              "constraints/lower": dense([-INF]),
              "constraints/upper": dense([1])},
}


def hand_made_file(groups):
    buffer = io.BytesIO()
    with h5py.File(buffer, "w") as f:
        for name, (fmt, datasets) in groups.items():
            group = f.create_group(name)
            for key, values in datasets.items():
                group.create_dataset(key, data=values)
            group["data"].attrs["format"] = fmt
    return buffer.getvalue()


def post_problem(service, solver, body):
    request = urllib.request.Request(f"{service.url}/solver/{solver}", data=body, method="POST",
                                     headers={"Content-Type": "application/octet-stream"})
    try:
        with urllib.request.urlopen(request, timeout=10) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


@pytest.mark.parametrize("solver,best", [("qubo", [1, 0, 1]), ("qplib", [0, 0, 1])])
def test_stand_in_solves_a_hand_made_file(service, solver, best):
    service.set(solve_mode="enumerate")
    status, text = post_problem(service, solver, hand_made_file(GOOD_GROUPS[solver]))
    assert (status, json.loads(text)["result"]) == (200, best), text


# One rule broken a row; every one of them a plausible writer fault that a
# lenient reader would pass over or mend.
BAD_FILES = [
    ("qubo", "csr-below-diagonal", {"qubo": csr([0, 1, 2, 3], [0, 0, 2], [-2, 4, -4])},
     "row 1 has columns [0] below the diagonal"),
    ("qplib", "csr-below-diagonal", {"qubo": csr([0, 1, 2, 3], [0, 0, 2], [-4, 8, -8])},
     "row 1 has columns [0] below the diagonal"),
    ("qubo", "dense-below-diagonal", {"qubo": dense([[-2, 0, 0], [4, 0, 0], [0, 0, -4]])},
     "values below the diagonal"),
    ("qubo", "dense-not-square", {"qubo": dense([[-2, 4, 0], [0, 0, 0]])}, "not square"),
    ("qubo", "column-outside", {"qubo": csr([0, 2, 2, 3], [0, 3, 2], [-2, 4, -4])},
     "columns [0, 3] outside 3"),
    ("qubo", "columns-unsorted", {"qubo": csr([0, 2, 2, 3], [1, 0, 2], [4, -2, -4])},
     "columns [1, 0], not strictly rising"),
    ("qubo", "column-twice", {"qubo": csr([0, 2, 2, 3], [1, 1, 2], [4, -2, -4])},
     "columns [1, 1], not strictly rising"),
    ("qubo", "offsets-short", {"qubo": csr([0, 2, 2, 2], [0, 1, 2], [-2, 4, -4])},
     "does not count 3 values"),
    ("qubo", "double-values",
     {"qubo": csr([0, 2, 2, 3], [0, 1, 2], [-2, 4, -4], (np.uint32, np.uint32, np.float64))},
     "holds float64, not float32"),
    ("qubo", "signed-offsets",
     {"qubo": csr([0, 2, 2, 3], [0, 1, 2], [-2, 4, -4], (np.int32, np.uint32, np.float32))},
     "holds int32, not uint32"),
    ("qubo", "unknown-format", {"qubo": ("coo", csr([0, 2, 2, 3], [0, 1, 2], [-2, 4, -4])[1])},
     "format 'coo'"),
    ("qubo", "extra-group", {"linear": dense([0, 0, 0])}, "not ['qubo']"),
    ("qplib", "missing-linear", {"linear": None}, "not ['constraints', 'linear', 'qubo']"),
    ("qplib", "linear-too-short", {"linear": dense([0, 0])}, "has 2 values, not 3"),
    ("qplib", "row-column-outside", {"constraints/coeff": csr([0, 3], [0, 1, 3], [1, 1, 1])},
     "columns [0, 1, 3] outside 3"),
    ("qplib", "dense-rows", {"constraints/coeff": dense([[1, 1, 1]])}, "format 'dense'"),
    ("qplib", "bound-per-row-missing", {"constraints/upper": dense([1, 1])},
     "has 2 values, not 1"),
    ("qplib", "bound-nan", {"constraints/lower": dense([np.nan])}, "a bound is NaN"),
]


@pytest.mark.parametrize("solver,changes,rule", [c[:1] + c[2:] for c in BAD_FILES],
                         ids=[f"{c[0]}-{c[1]}" for c in BAD_FILES])
def test_stand_in_refuses_what_the_file_format_does_not_allow(service, solver, changes, rule):
    # A canned reply is set: the file is read, and refused, before any reply is chosen.
    service.set(solve_body='{"result":[1,0,1],"value":-2,"count":1}')
    groups = {**GOOD_GROUPS[solver], **changes}
    groups = {name: group for name, group in groups.items() if group is not None}
    status, text = post_problem(service, solver, hand_made_file(groups))
    assert status == 422 and text.startswith("unreadable problem: Refused(") and rule in text, text


def test_stand_in_takes_files_only_where_the_solver_reads_them(service):
    service.set(solve_body='{"result":[1,0,1],"value":-2,"count":1}')
    assert post_problem(service, "qubo", hand_made_file(GOOD_GROUPS["qplib"]))[0] == 422
    status, text = post_problem(service, "qplib", HEADER + b"1 1 1\n1 1 2.000000")
    assert status == 422 and "takes an HDF5 file only" in text, text
    status, text = post_problem(service, "ising", hand_made_file(GOOD_GROUPS["qubo"]))
    assert status == 422 and "the ising solver takes no HDF5 file" in text, text
