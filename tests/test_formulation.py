"""less_equal, greater_equal and clamp of the `constraint` submodule: result
classes, argument handling, range errors, feasibility tests and the penalties
that can be built without fresh variables."""

import itertools

import pytest

import kestrin
from kestrin import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly

pytestmark = pytest.mark.skipif(
    not hasattr(kestrin, "BinaryConstraint"), reason="constraint classes not available")

CLASSES = [BinaryPoly, BinaryIntPoly, IsingPoly, IsingIntPoly]
BINARY = {BinaryPoly, BinaryIntPoly}
INT = {BinaryIntPoly, IsingIntPoly}
F = getattr(kestrin, "InequalityFormulation", None)
ENCODINGS = ["Unary", "Binary", "InverseBinary", "Linear", "InverseLinear", "Default"]
RELAXATIONS = ["Relaxation", "RelaxationLinear", "RelaxationQuadra"]
BELOW_MIN = "second argument must NOT be less than expected minimum value"
ABOVE_MAX = "second argument must NOT be greater than expected maximum value"


@pytest.fixture(params=CLASSES, ids=lambda c: c.__name__)
def cls(request):
    return request.param


def var(cls, i):
    return cls({i: 1})


def total(cls, n):
    p = cls()
    for i in range(n):
        p += var(cls, i)
    return p


def values(cls, n):
    """Every assignment of n variables of the class's kind."""
    return itertools.product((0, 1) if cls in BINARY else (-1, 1), repeat=n)


def evaluate(p, x):
    acc = 0
    for m, c in p.asdict().items():
        for i in m:
            c *= x[i]
        acc += c
    return acc


def test_result_class_label_and_text(cls):
    p = total(cls, 3)
    constraint_class = getattr(kestrin, cls.__name__.replace("Poly", "Constraint"))
    made = [
        kestrin.constraint.less_equal(p, 2, "a"),
        kestrin.constraint.greater_equal(p, 1, label="b"),
        kestrin.constraint.clamp(p, -7, 2, "c", F.Unary),
    ]
    assert all(type(c) is constraint_class for c in made)
    assert [c.label for c in made] == ["a", "b", "c"]
    assert [str(c) for c in made] == [f"a: {p} <= 2", f"b: {p} >= 1", f"c: -7 <= {p} <= 2"]


def test_keywords_and_defaults():
    p = total(BinaryPoly, 4)
    c = kestrin.constraint.less_equal(poly=p, le=2.5, label="x", method=F.RelaxationQuadra,
                                      ratio=0.0)
    assert str(c) == f"x: {p} <= 2.5"
    # ratio 0 puts the threshold at the minimum: penalty (v / 2.5)².
    for x in values(BinaryPoly, 4):
        v = sum(x)
        assert evaluate(c.penalty, x) == pytest.approx((v / 2.5) ** 2)
    assert str(kestrin.constraint.greater_equal(poly=p, ge=1, method=F.Default)) == f"{p} >= 1"
    assert str(kestrin.constraint.clamp(poly=p, ge=1, le=2, method=F.Linear)) == f"1 <= {p} <= 2"


def test_argument_types(cls):
    p = total(cls, 2)
    if cls in INT:
        with pytest.raises(TypeError):
            kestrin.constraint.less_equal(p, 1.5)
        with pytest.raises(TypeError):
            kestrin.constraint.clamp(p, 0, 1.5)
    with pytest.raises(TypeError):
        kestrin.constraint.less_equal(p, 1, "", 3)  # a plain int is not a method
    assert kestrin.IntegerEncodingMethod.Linear is F.Linear


@pytest.mark.parametrize("method", ENCODINGS + RELAXATIONS)
def test_range_errors(cls, method):
    p = total(cls, 3)
    low = 0 if cls in BINARY else -3
    with pytest.raises(ValueError, match=BELOW_MIN):
        kestrin.constraint.less_equal(p, low - 1, "", getattr(F, method))
    with pytest.raises(ValueError, match=ABOVE_MAX):
        kestrin.constraint.greater_equal(p, 4, "", getattr(F, method))


def test_clamp_checks_in_order(cls):
    p = total(cls, 3)
    low = 0 if cls in BINARY else -3
    cases = [
        ((10, -10), "third argument must NOT be less than second one"),
        ((low - 3, low - 1), "third argument must NOT be less than expected minimum value"),
        ((4, 5), ABOVE_MAX),
    ]
    for (ge, le), message in cases:
        with pytest.raises(ValueError, match=message):
            kestrin.constraint.clamp(p, ge, le)


@pytest.mark.parametrize("method", RELAXATIONS)
def test_ising_relaxations_refused(method):
    for cls in (IsingPoly, IsingIntPoly):
        p = total(cls, 2)
        with pytest.raises(RuntimeError,
                           match="RelaxationMethod is not implemented for Ising polynomials"):
            kestrin.constraint.less_equal(p, 0, "", getattr(F, method))
        with pytest.raises(RuntimeError):
            kestrin.constraint.greater_equal(p, 0, "", getattr(F, method))
        # clamp has no relaxation and takes the automatic encoding instead.
        kestrin.constraint.clamp(p, -1, 1, "", getattr(F, method))


@pytest.mark.parametrize("method", ENCODINGS)
def test_feasibility_matches_the_bounds(cls, method):
    n = 3
    p = var(cls, 0) * 2 + var(cls, 1) - var(cls, 2)
    low, high = (-1, 3) if cls in BINARY else (-4, 4)
    m = getattr(F, method)
    for ge in range(low - 1, high + 1):
        for le in range(max(ge, low), high + 2):
            made = [(kestrin.constraint.clamp(p, ge, le, "", m), ge, le)]
            if ge == low - 1:
                made.append((kestrin.constraint.less_equal(p, le, "", m), ge, le))
            if le == high + 1:
                made.append((kestrin.constraint.greater_equal(p, ge, "", m), ge, le))
            for c, lo, hi in made:
                for x in values(cls, n):
                    assert c.is_satisfied(list(x)) == (lo <= evaluate(p, x) <= hi), (str(c), x)


def test_penalties_without_fresh_variables():
    p = total(BinaryPoly, 3)
    # Width one: (p - 1)(p - 2).
    width_one = kestrin.constraint.clamp(p, 1, 2)
    for x in values(BinaryPoly, 3):
        v = sum(x)
        assert evaluate(width_one.penalty, x) == pytest.approx((v - 1) * (v - 2))
    # At the minimum: linear; at the maximum: squared; beyond: zero.
    assert kestrin.constraint.less_equal(p, 0).penalty.asdict() == p.asdict()
    assert (kestrin.constraint.greater_equal(p, 3).penalty.asdict()
            == ((p - 3) * (p - 3)).asdict())
    assert kestrin.constraint.clamp(p, -1, 7).penalty.asdict() == {}
    # An encoded slack needs a model.
    with pytest.raises(RuntimeError, match="Publishing ancillary variables is prohibited."):
        kestrin.constraint.less_equal(p, 2, "", F.Unary).penalty


def test_relaxation_worked_examples():
    p = total(BinaryPoly, 4)
    quadratic = kestrin.constraint.less_equal(p, 2, "", F.RelaxationQuadra)
    expected = {(): 1.0}
    for i in range(4):
        expected[(i,)] = -1.0
    for i, j in itertools.combinations(range(4), 2):
        expected[(i, j)] = 2.0
    assert quadratic.penalty.asdict() == pytest.approx(expected)
    # Relaxation picks the quadratic one for a linear polynomial.
    assert (kestrin.constraint.less_equal(p, 2, "", F.Relaxation).penalty.asdict()
            == pytest.approx(expected))
    linear = kestrin.constraint.greater_equal(total(BinaryPoly, 3), 1, "", F.RelaxationLinear)
    assert linear.penalty.asdict() == pytest.approx(
        {(): 1.5, (0,): -0.5, (1,): -0.5, (2,): -0.5})
    assert str(linear) == f"{total(BinaryPoly, 3)} >= 1"
    # The int quadratic threshold is truncated: t = -6 for 10 x0 >= 3.
    g = kestrin.constraint.greater_equal(BinaryIntPoly({0: 10}), 3, "", F.RelaxationQuadra)
    assert g.penalty.asdict() == {(): 4, (0,): -2}


@pytest.mark.skipif(not hasattr(kestrin, "BinaryQuadraticModel"), reason="no model classes")
@pytest.mark.parametrize("method", ENCODINGS)
@pytest.mark.parametrize("cls", [BinaryPoly, IsingPoly], ids=lambda c: c.__name__)
def test_encoded_penalty_in_a_model_is_zero_exactly_on_feasible_values(cls, method):
    """Inside a model the slack variables follow the model's variables; the
    weighted penalty, minimised over them, vanishes exactly where the bounds
    hold."""
    p = total(cls, 4)
    ge, le = (1, 3) if cls in BINARY else (-2, 2)
    model_cls = getattr(kestrin, cls.__name__.replace("Poly", "QuadraticModel"))
    model = model_cls(kestrin.constraint.clamp(p, ge, le, "", getattr(F, method)))
    assert model.logical_mapping == {i: i for i in range(4)}
    penalty = model.logical_model_poly
    n = model.num_logical_vars
    assert n > 4
    best = {}
    for x in values(cls, n):
        key = x[:4]
        best[key] = min(best.get(key, float("inf")), evaluate(penalty, x))
    for key, low in best.items():
        feasible = ge <= sum(key) <= le
        assert low > -1e-9
        assert (low < 1e-9) == feasible, (key, low)
