"""Quadratic model classes: construction, queries, check_constraints, operators."""

import itertools

import pytest

import kestrin as k
from kestrin.constraint import equal_to, penalty

MODELS = [
    (k.BinaryQuadraticModel, k.BinaryPoly, k.BinaryMatrix, [0, 1]),
    (k.BinaryIntQuadraticModel, k.BinaryIntPoly, k.BinaryIntMatrix, [0, 1]),
    (k.IsingQuadraticModel, k.IsingPoly, k.IsingMatrix, [-1, 1]),
    (k.IsingIntQuadraticModel, k.IsingIntPoly, k.IsingIntMatrix, [-1, 1]),
]


def var(cls, i):
    return cls({(i,): 1})


@pytest.mark.parametrize("model_cls,poly_cls,matrix_cls,values", MODELS)
def test_logical_model_keeps_the_objective_and_penalties(model_cls, poly_cls, matrix_cls, values):
    """Minimising the logical model over its auxiliaries gives back objective plus
    weighted penalty at every assignment of the input variables (brute force)."""
    x = [var(poly_cls, i) for i in (2, 5, 9)]
    objective = x[0] * x[1] * x[2] * 2 - x[0] * x[1] + x[2]
    con = penalty(x[0] * x[1] * x[2] + x[1])
    model = model_cls(objective, con * 3)
    mapping = model.logical_mapping
    assert sorted(mapping) == [2, 5, 9] and sorted(mapping.values()) == [0, 1, 2]
    n = model.num_logical_vars
    assert n > 3
    total = model.logical_model_poly
    matrix, constant = model.logical_model_matrix
    for assignment in itertools.product(values, repeat=3):
        sol = dict(zip((2, 5, 9), assignment))
        expected = objective.decode(sol) + 3 * (x[0] * x[1] * x[2] + x[1]).decode(sol)
        best_poly = best_matrix = None
        for aux in itertools.product(values, repeat=n - 3):
            full = [0] * n
            for i, v in sol.items():
                full[mapping[i]] = v
            full[3:] = aux
            vp = total.decode(full)
            vm = matrix.evaluate(full) + constant
            best_poly = vp if best_poly is None else min(best_poly, vp)
            best_matrix = vm if best_matrix is None else min(best_matrix, vm)
        assert best_poly == pytest.approx(expected)
        assert best_matrix == pytest.approx(expected)


def test_queries_of_a_cubic_objective():
    model = k.BinaryQuadraticModel(k.BinaryPoly({(0, 1, 2): 1}))
    assert model.num_input_vars == 3 and model.num_logical_vars == 4
    assert model.logical_mapping == {0: 0, 1: 1, 2: 2}
    assert model.input_constraints == [] and model.check_constraints([]) == []
    assert model.logical_model_poly == model.logical_poly
    assert model.input_poly == k.BinaryPoly({(0, 1, 2): 1})


def test_matrix_model_queries_return_copies():
    m = k.BinaryMatrix(3)
    m[0, 1] = 1.5
    model = k.BinaryQuadraticModel(m, 4)
    assert model.logical_matrix[1] == 4.0 and model.logical_mapping == {0: 0, 1: 1, 2: 2}
    assert model.input_poly == model.logical_poly
    stored, _ = model.input_matrix
    stored[0, 2] = 7.0
    assert model.logical_matrix[0][0, 2] == 0.0
    model += equal_to(var(k.BinaryPoly, 7), 1)
    assert model.logical_mapping[7] == 3
    assert model.logical_matrix[0].size() == model.num_logical_vars == 4 != stored.size()
    assert k.BinaryQuadraticModel(m, 2, equal_to(var(k.BinaryIntPoly, 1), 1)).logical_matrix[1] == 2.0


def test_check_constraints_and_term_references():
    x0 = var(k.BinaryPoly, 0)
    model = k.BinaryQuadraticModel(equal_to(x0, 1))
    [(ref, ok)] = model.check_constraints([1])
    assert ok and not model.check_constraints([0])[0][1]
    assert model.check_constraints({0: 1})[0][1]
    with pytest.raises(IndexError):
        model.check_constraints({})
    with pytest.raises(IndexError, match="list size is too small"):
        model.check_constraints([])
    calls = []
    model.check_constraints(lambda i: calls.append(i) or 1)
    assert calls == [0]
    r = model.input_constraints[0]
    same = r
    r *= 2
    assert r is same and model.input_constraints[0][1] == 2.0
    r /= 4
    assert r is not same and model.input_constraints[0][1] == 0.5
    r[1] = 0.0
    assert model.logical_model_poly == model.logical_poly
    with pytest.raises(TypeError):
        r // 2
    # References stay valid across appends.
    for _ in range(50):
        model += equal_to(x0, 1)
    r[1] = 3.0
    assert model.input_constraints[0][1] == 3.0 and len(model.input_constraints) == 51


@pytest.mark.parametrize("make", [
    lambda p, c: k.BinaryQuadraticModel(p),
    lambda p, c: k.BinaryQuadraticModel(p, k.QuadratizationMethod.SUBSTITUTION),
    lambda p, c: k.BinaryQuadraticModel(poly=p, method=k.QuadratizationMethod.SUBSTITUTION),
])
def test_polynomial_only_overload(make):
    model = make(k.BinaryPoly({(0, 1, 2): 1}), None)
    assert model.num_input_vars == 3 and model.input_constraints == []


def test_construction_overloads_and_refusals():
    p = var(k.BinaryPoly, 3) * var(k.BinaryPoly, 7)
    c = equal_to(var(k.BinaryPoly, 5), 1)
    model = k.BinaryQuadraticModel(p, c)
    assert model.logical_mapping == {3: 0, 5: 1, 7: 2}
    assert model.input_constraints[0][1] == 1.0
    ci = equal_to(var(k.BinaryIntPoly, 5), 1)
    assert k.BinaryIntQuadraticModel(k.BinaryIntPoly({(3,): 1}), ci).input_constraints[0][1] == 1
    assert k.BinaryQuadraticModel(k.BinaryMatrix(2), 4).logical_matrix[1] == 4.0
    with pytest.raises(TypeError):
        k.BinaryIntQuadraticModel(k.BinaryIntMatrix(2), 4.5)
    with pytest.raises(TypeError):
        k.BinaryQuadraticModel(p, constraints=c)
    with pytest.raises(TypeError):
        k.BinaryQuadraticModel(p, [c])
    with pytest.raises(TypeError):
        k.BinaryQuadraticModel(p, ci, method=k.QuadratizationMethod.DEFAULT)
    with pytest.raises(TypeError):
        k.BinaryIntQuadraticModel(p)
    with pytest.raises(TypeError):
        k.BinaryQuadraticModel(p, None)
    # Conversion overloads of the double classes.
    pi = k.BinaryIntPoly({(0, 1, 2): 2})
    converted = k.BinaryQuadraticModel(pi)
    assert converted.input_poly == k.BinaryPoly({(0, 1, 2): 2.0})
    source = k.BinaryIntQuadraticModel(pi, ci * 3)
    widened = k.BinaryQuadraticModel(source)
    assert widened.logical_mapping == source.logical_mapping
    assert widened.num_logical_vars == source.num_logical_vars
    assert widened.logical_model_poly == source.logical_model_poly
    assert type(widened.input_constraints[0][1]) is float
    m = k.BinaryMatrix(2)
    m[0, 1] = 0.5
    mixed = k.BinaryQuadraticModel(m, 2, ci)
    assert mixed.logical_matrix[1] == 2.0 and mixed.logical_matrix[0][0, 1] == 0.5
    copy = k.BinaryQuadraticModel(model)
    copy += c
    assert len(copy.input_constraints) == 2 and len(model.input_constraints) == 1


def test_operators():
    p = var(k.BinaryPoly, 0)
    c = equal_to(var(k.BinaryPoly, 1), 1)
    model = k.BinaryQuadraticModel(p)
    same = model
    before = model.logical_poly
    model += c
    assert model is same and model.logical_poly == before
    assert model.logical_mapping[1] == 1 and model.num_logical_vars == 2
    a, b = model + c, c + model
    assert len(a.input_constraints) == 2 and len(b.input_constraints) == 2
    assert a.logical_model_poly == b.logical_model_poly
    assert len(model.input_constraints) == 1
    assert len((model + k.BinaryConstraints()).input_constraints) == 1
    ti = equal_to(var(k.BinaryIntPoly, 1), 1) * 3
    assert (model + ti).input_constraints[-1][1] == 3.0
    im = k.BinaryIntQuadraticModel(k.BinaryIntPoly({(0,): 1}))
    old = im
    for result in (im + c, c + im):
        assert type(result) is k.BinaryQuadraticModel
    im += c
    assert type(im) is k.BinaryQuadraticModel and type(old) is k.BinaryIntQuadraticModel
    assert old.input_constraints == []
    for bad in (lambda: model + 1, lambda: model + model):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(TypeError):
        model += 1


def test_enum_and_multiplier():
    q = k.QuadratizationMethod
    assert q.DEFAULT == q.ISHIKAWA_KZFD and q.DEFAULT != 0 and int(q.ISHIKAWA) == 3
    assert q(4) not in (q.ISHIKAWA, q.ISHIKAWA_KZFD, q.SUBSTITUTION, q.SUBSTITUTION_KZFD)
    old = k.BinaryQuadraticModel.substituion_multiplier
    try:
        k.BinaryQuadraticModel.substituion_multiplier = 2.0
        assert k.IsingIntQuadraticModel.substituion_multiplier == 2.0
    finally:
        k.BinaryQuadraticModel.substituion_multiplier = old


def test_docstrings():
    assert k.BinaryQuadraticModel.__doc__.startswith(
        "Is the quadratic model which represents the QUBO model with real coefficients.")
    assert k.IsingIntQuadraticModel.__doc__.startswith(
        "Is the quadratic model which represents the Ising model with integer coefficients.")
    for cls in (m[0] for m in MODELS):
        assert cls.__init__.__doc__.startswith("__init__(*args, **kwargs)\n")
        assert cls.input_matrix.__doc__.endswith("Equivalent to :class:`logical_matrix`.\n") or \
            "Equivalent to :class:`logical_matrix`." in cls.input_matrix.__doc__
    assert "constant (:obj:`int`, :obj:`float`, optional):" in k.IsingQuadraticModel.__init__.__doc__
    assert "constant (:obj:`int`, optional):" in k.IsingIntQuadraticModel.__init__.__doc__
    assert "s_0 s_1 s_2" in k.IsingQuadraticModel.input_poly.__doc__


@pytest.mark.parametrize("name", ["BinaryQuadraticModel", "BinaryIntQuadraticModel",
                                  "IsingQuadraticModel", "IsingIntQuadraticModel"])
@pytest.mark.parametrize("from_matrix", [True, False], ids=["matrix", "poly"])
def test_writes_into_a_returned_matrix_leave_every_form_alike(name, from_matrix):
    cls = getattr(k, name)
    prefix = name[:-len("QuadraticModel")]
    poly_cls = getattr(k, prefix + "Poly")
    if from_matrix:
        m = getattr(k, prefix + "Matrix")(3)
        m[0, 1] = 1
        model = cls(m, 2)
    else:
        model = cls(poly_cls({(0, 1): 1, (2,): 1, (): 2}))
    model.logical_poly
    for matrix, _ in (model.input_matrix, model.logical_matrix):
        matrix[0, 1] = 9
    matrix, constant = model.logical_matrix
    assert matrix[0, 1] == 1 and model.logical_poly.asdict()[(0, 1)] == 1
    assert model.input_poly.asdict()[(0, 1)] == 1


OBJECTIVES = {
    # variables 0..n-1: the logical objective is the objective itself
    "dense": {(0, 1): 3, (1,): -2, (): 5, (0, 2): 4, (2,): 1},
    # gaps and a variable near 2**32: renumbered 0, 1, 2, ... in ascending order
    "sparse": {(4, 9): 3, (9,): -2, (): 5, (4, 4000000000): 4, (4000000000,): 1},
}


@pytest.mark.parametrize("model_cls,poly_cls,matrix_cls,values", MODELS)
@pytest.mark.parametrize("objective", OBJECTIVES, ids=list(OBJECTIVES))
def test_quadratic_objective_outputs_agree(model_cls, poly_cls, matrix_cls, values, objective):
    """The dict of the logical objective is the objective renumbered by the
    mapping, in the objective's term order; the matrix holds the same terms."""
    terms = OBJECTIVES[objective]
    poly = poly_cls(terms)
    model = model_cls(poly)
    mapping = model.logical_mapping
    assert sorted(mapping.values()) == list(range(len(mapping)))
    assert [mapping[i] for i in sorted(mapping)] == sorted(mapping.values())
    logical = model.logical_poly.asdict()
    expected = {tuple(mapping[i] for i in key): c for key, c in poly.asdict().items()}
    assert logical == expected
    assert list(logical) == list(expected)
    kind = float if "Int" not in model_cls.__name__ else int
    assert all(type(c) is kind for c in logical.values())
    assert all(type(i) is int for key in logical for i in key)
    matrix, constant = model.logical_matrix
    assert constant == logical.get((), 0)
    n = model.num_logical_vars
    cells = {(i, j) if i != j else (i,): matrix[i, j]
             for i in range(n) for j in range(i, n) if matrix[i, j] != 0}
    assert cells == {key: c for key, c in logical.items() if key}
    # The model holds its own copy: changing the objective afterwards changes nothing.
    poly += poly_cls({(4,): 7})
    assert model.logical_poly.asdict() == logical and model.input_poly == poly_cls(terms)
