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
    # The int quadratic threshold is truncated: t = -6 for 10 x0 >= 3; (-10 x0 + 6)²
    # is left undivided by 9, which would truncate its -20.
    g = kestrin.constraint.greater_equal(BinaryIntPoly({0: 10}), 3, "", F.RelaxationQuadra)
    assert g.penalty.asdict() == {(): 36, (0,): -20}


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


# ---------------------------------------------------------------------------
# Sound penalties: fractional bounds, non-integral coefficients, int relaxations
# ---------------------------------------------------------------------------

def model_penalty_minima(constraint, cls, n):
    """For each assignment of the input variables 0..n-1 (in their order), the
    least penalty over the model's other variables, and the least penalty of
    all."""
    model = getattr(kestrin, cls.__name__.replace("Poly", "QuadraticModel"))(constraint)
    penalty = model.logical_model_poly.asdict()
    mapping = model.logical_mapping
    total = model.num_logical_vars
    assert total <= 14
    minima = {}
    for x in values(cls, total):
        v = evaluate_terms(penalty, x)
        key = tuple(x[mapping[i]] for i in range(n))
        minima[key] = min(minima.get(key, v), v)
    return minima


def evaluate_terms(terms, x):
    acc = 0
    for m, c in terms.items():
        for i in m:
            c *= x[i]
        acc += c
    return acc


@pytest.mark.parametrize("method", ENCODINGS)
@pytest.mark.parametrize("poly_cls", [BinaryPoly, IsingPoly], ids=lambda c: c.__name__)
def test_fractional_bounds_round_inward_for_integral_coefficients(method, poly_cls):
    p = total(poly_cls, 4)
    cases = [
        (lambda: kestrin.constraint.less_equal(p, 2.5, "", getattr(F, method)), -99, 2.5),
        (lambda: kestrin.constraint.greater_equal(p, -1.5, "", getattr(F, method)), -1.5, 99),
        (lambda: kestrin.constraint.clamp(p, 0.2, 2.7, "", getattr(F, method)), 0.2, 2.7),
        (lambda: kestrin.constraint.clamp(p, -0.5, 0.5, "", getattr(F, method)), -0.5, 0.5),
    ]
    for make, ge, le in cases:
        for x, best in model_penalty_minima(make(), poly_cls, 4).items():
            feasible = ge <= sum(x) <= le
            assert (abs(best) < 1e-9) if feasible else (best > 1e-9), (ge, le, x, best)


@pytest.mark.parametrize("method", ENCODINGS)
def test_bounds_without_an_integer_between_are_refused(method):
    p = total(BinaryPoly, 3)
    with pytest.raises(ValueError):
        kestrin.constraint.clamp(p, 1.2, 1.8, "", getattr(F, method))
    q = total(IsingPoly, 3)  # odd values only: [-3, 3]
    with pytest.raises(ValueError):
        kestrin.constraint.clamp(q, 0.1, 0.9, "", getattr(F, method))
    # A bound within 1e-10 of an integer counts as that integer.
    c = kestrin.constraint.clamp(p, 1 - 1e-11, 1 + 1e-11, "", getattr(F, method))
    assert c.is_satisfied([1, 0, 0]) and not c.is_satisfied([1, 1, 0])


@pytest.mark.parametrize("method", ENCODINGS)
def test_non_integral_coefficients_never_get_a_negative_penalty(method):
    p = BinaryPoly({(6,): 2.638, (7,): -2.214})
    for c in (kestrin.constraint.clamp(p, 0, 1, "", getattr(F, method)),
              kestrin.constraint.clamp(p, 0.3, 0.45, "", getattr(F, method)),
              kestrin.constraint.less_equal(p, 0.5, "", getattr(F, method)),
              kestrin.constraint.greater_equal(p, 0.5, "", getattr(F, method))):
        model = kestrin.BinaryQuadraticModel(c)
        penalty = model.logical_model_poly.asdict()
        for x in values(BinaryPoly, model.num_logical_vars):
            assert evaluate_terms(penalty, x) >= -1e-9


def test_int_relaxations_keep_every_term():
    p = BinaryIntPoly({(0,): 2, (1,): 3, (2,): -1, (): 1})
    le = kestrin.constraint.less_equal(p, 3, "", F.RelaxationLinear)
    assert le.penalty.asdict() == p.asdict()
    ge = kestrin.constraint.greater_equal(p, 3, "", F.RelaxationLinear)
    assert ge.penalty.asdict() == {(0,): -2, (1,): -3, (2,): 1, (): 5}
    s = total(BinaryIntPoly, 4)
    quad = kestrin.constraint.less_equal(s, 3, "", F.RelaxationQuadra)
    for x in values(BinaryIntPoly, 4):
        # Zero only at the threshold, growing away from it; positive when infeasible.
        assert evaluate(quad.penalty, x) == (sum(x) - 1) ** 2
