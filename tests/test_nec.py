import json

import pytest

import kestrin
from kestrin import (BinaryIntMatrix, BinaryIntPoly, BinaryPoly, BinarySymbolGenerator,
                     IsingMatrix, IsingPoly, Solver)
from kestrin.client import (ClientSolution, NECClient, NECClientParameters, NECClientResult,
                            NECClientResultTiming, NECClientSolutionInfo)
from kestrin.constraint import equal_to, one_hot

from fake_services.process import FakeAnnealers, service_fixture


service = service_fixture(FakeAnnealers)


@pytest.fixture
def client(service):
    service.set()
    c = NECClient(token="secret")
    c.url = service.url + "/api/nec"
    return c


def sent(service):
    return [json.loads(r["body"]) for r in service.requests() if r["path"] == "/api/nec/solve"]


# --- settings ---------------------------------------------------------------

def test_defaults_and_constructor():
    c = NECClient()
    assert c.version == "2.0" and c.num_bits == 300000
    assert c.token == ""
    assert (c.url, c.proxy, c.write_request_data, c.write_response_data) == (None,) * 4
    assert (c.set_onehot, c.set_andzero, c.set_orone, c.set_maxone, c.set_minmaxone) == (
        False,) * 5
    p = c.parameters
    names = ("num_reads", "num_results", "num_sweeps", "beta_range", "beta_list", "dense",
             "vector_mode", "timeout", "ve_num")
    assert [getattr(p, n) for n in names] == [None] * 9
    c = NECClient("tok", "")
    assert (c.token, c.proxy) == ("tok", None)
    assert NECClient(proxy="http://p:1").proxy == "http://p:1"


def test_client_settings():
    c = NECClient()
    with pytest.raises(ValueError, match="^url is empty$"):
        c.url = ""
    assert c.url is None
    c.proxy = ""
    assert c.proxy == ""
    c.set_orone = None
    assert c.set_orone is False
    c.set_orone = 1
    assert c.set_orone is True
    with pytest.raises(TypeError):
        c.set_orone = [1]
    for name in ("parameters", "version", "num_bits"):
        with pytest.raises(AttributeError):
            setattr(c, name, None)
    # Copies made by a solver are independent of the client they came from.
    c.token = "first"
    solver = Solver(c)
    solver.client.token = "second"
    assert c.token == "first" and solver.client.token == "second"


@pytest.mark.parametrize("name, value, error, message", [
    ("num_reads", 0, ValueError, "num_reads must be >= 1"),
    ("num_results", 0, ValueError, "num_results must be >= 1"),
    ("num_sweeps", 0, ValueError, "num_sweeps must be >= 1"),
    ("timeout", -1, ValueError, "timeout must be >= 0"),
    ("timeout", 2147483648, TypeError, None),
    ("ve_num", -1, ValueError, "ve_num must be >= 0"),
    ("num_results", None, TypeError, None),
    ("beta_range", [0.1, 1.0], TypeError, None),
    ("beta_range", [0.1, 1.0, 10.5], TypeError, None),
    ("beta_list", "abc", TypeError, None),
    ("vector_mode", "Speed", ValueError, 'Vector mode must be either "speed" or "accuracy"'),
    ("vector_mode", 1, TypeError, None),
])
def test_parameter_setters_refuse_and_keep_the_old_value(name, value, error, message):
    p = NECClient().parameters
    with pytest.raises(error) as info:
        setattr(p, name, value)
    if message is not None:
        assert str(info.value) == message
    assert getattr(p, name) is None


def test_parameter_values():
    c = NECClient()
    p = c.parameters
    p.num_reads = 25
    p.timeout = 0
    p.ve_num = 0
    p.beta_range = [0.1, 1.0, 10]
    p.beta_list = []
    p.dense = None
    p.vector_mode = "speed"
    assert (p.num_reads, p.timeout, p.ve_num) == (25, 0, 0)
    assert p.beta_range == (0.10000000149011612, 1.0, 10)
    assert p.beta_list == [] and p.dense is False and p.vector_mode == "speed"
    assert c.parameters.num_reads == 25


def test_classes_and_docstrings():
    for cls in (NECClientParameters, NECClientResult, NECClientSolutionInfo,
                NECClientResultTiming, ClientSolution):
        with pytest.raises(TypeError):
            cls()
    assert NECClient.url.__doc__ in (None, "")
    assert NECClient.solve.__doc__.startswith("solve(*args, **kwargs)\n")
    assert NECClientParameters.__doc__ == "A parameter class of NEC SAC service client."
    assert NECClientResultTiming.total_time.__doc__.startswith(
        "The total time spent on network transmission, queueing, and execution, measured in "
        "milliseconds.")
    assert not hasattr(NECClientResultTiming, "annealing_time")
    for cls in (NECClient, NECClientParameters, NECClientResult, NECClientSolutionInfo,
                NECClientResultTiming):
        for name, member in vars(cls).items():
            assert "no docstring" not in (getattr(member, "__doc__", "") or ""), name


# --- solving ----------------------------------------------------------------

def test_solve_binary_poly(service, client):
    client.parameters.num_reads = 3
    client.parameters.vector_mode = "accuracy"
    gen = BinarySymbolGenerator()
    q = gen.array(3)
    result = client.solve(2 * q[0] * q[1] - q[0] - q[2] + 1)
    assert type(result) is NECClientResult and len(result) == 1
    assert result[0].values == [1, 0, 1] and result[0].energy == -1.0
    (request,) = sent(service)
    assert request["solve_param"] == {"offset": 1.0, "num_reads": 3, "vector_mode": "accuracy"}
    assert sorted(map(tuple, request["qubo_param"])) == [
        ("0", "0", -1.0), ("0", "1", 2.0), ("2", "2", -1.0)]
    info = result.solution_info
    assert len(info) == 1 and info[0].energy == result[0].energy
    assert (info[0].constraint, info[0].memory_usage, info[0].time) == (True, 1.0, 0.5)
    t = result.timing
    assert t() == t.execution_time == 12.75 and t.total_time == 40.0 and t.time == [0.5]
    assert result.annealing_time_ms == 12
    spins = info[0].spin
    spins.append(9)
    assert info[0].spin == [1, 0, 1]


def test_solve_ising_inputs_map_values_but_not_records(service, client):
    s = [IsingPoly((i, 1.0)) for i in range(2)]
    result = client.solve(s[0] * s[1] + s[0])
    assert result[0].values == [-1, 1]
    assert result.solution_info[0].spin == [0, 1]
    client.solve(IsingMatrix([[3.0]]), constant=2.0)
    # s0 = 2 q0 - 1: 3 s0 + 2 = 6 q0 - 1.
    assert sent(service)[-1]["solve_param"]["offset"] == -1.0
    client.solve(BinaryIntMatrix([[1]]), constant=5)
    assert sent(service)[-1]["solve_param"]["offset"] == 5.0
    client.solve(BinaryIntPoly((0, 1), (1, 2)) * 2)
    assert sorted(t[2] for t in sent(service)[-1]["qubo_param"]) == [2, 4]


def test_service_errors(service, client):
    service.set(mode="canned", nec_status=400,
                nec_body='{"code": "E100", "message": "invalid parameter"}')
    with pytest.raises(RuntimeError, match="^E100: invalid parameter$"):
        client.solve(BinaryPoly((0, 1.0)))
    service.set(mode="canned", nec_body="")
    with pytest.raises(RuntimeError, match="^Response json parse failed: The document is empty.$"):
        client.solve(BinaryPoly((0, 1.0)))
    x = [IsingPoly((i, 1.0)) for i in range(3)]
    with pytest.raises(IndexError, match="^Poly must be quadratic$"):
        client.solve(x[0] * x[1] * x[2])


# --- through the solver -----------------------------------------------------

def test_solver_sends_recognised_constraints(service, client):
    gen = BinarySymbolGenerator()
    q = gen.array(3)
    model = kestrin.BinaryQuadraticModel(-q[0] - 2 * q[1] - 3 * q[2])
    model += one_hot(q[0] + q[1] + q[2]) * 10
    client.set_onehot = True
    solver = Solver(client)
    result = solver.solve(model)
    assert [s.values for s in result] == [{0: 0, 1: 0, 2: 1}]
    assert result[0].energy == -3.0 and result[0].is_feasible
    (request,) = sent(service)
    assert [sorted(g) for g in request["solve_param"]["onehot"]] == [["0", "1", "2"]]
    # The penalty is in the QUBO too: the sent problem's best energy is the objective's.
    assert solver.client_result[0].energy == pytest.approx(-3.0)
    assert solver.execution_time == 12

    # A model given as a matrix lists no groups.
    solver.client.set_onehot = True
    service.set()
    matrix_model = kestrin.BinaryQuadraticModel(kestrin.BinaryMatrix([[-1.0, 0.0], [0.0, -2.0]]))
    matrix_model += equal_to(BinaryPoly((0, 1.0), (1, 1.0)), 1) * 5
    solver.solve(matrix_model)
    (request,) = sent(service)
    assert "onehot" not in request["solve_param"]
