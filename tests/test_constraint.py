"""Constraint functions, constraint / term / list classes and their arithmetic."""

import itertools
import math
import warnings

import pytest

import kestrin as k
from kestrin.constraint import equal_to, one_hot, penalty

KINDS = [
    # (poly class, prefix, double?)
    (k.BinaryPoly, "Binary", True),
    (k.BinaryIntPoly, "BinaryInt", False),
    (k.IsingPoly, "Ising", True),
    (k.IsingIntPoly, "IsingInt", False),
]


def var(cls, i):
    return cls({(i,): 1})


def classes(prefix):
    return (getattr(k, prefix + "Constraint"), getattr(k, prefix + "ConstraintTerm"),
            getattr(k, prefix + "Constraints"))


@pytest.mark.parametrize("cls,prefix,is_double", KINDS)
def test_functions_return_the_constraint_class_of_the_polynomial(cls, prefix, is_double):
    con, _, _ = classes(prefix)
    p = var(cls, 0) + var(cls, 1)
    for c in (penalty(p), penalty(p, eq=0), equal_to(p, 0), one_hot(p)):
        assert type(c) is con
    assert repr(penalty(p, label="c1")).startswith("c1: ")
    assert repr(penalty(p)).endswith(" == 0")


def test_equal_to_range_and_penalty_shape():
    x0, x1 = var(k.BinaryPoly, 0), var(k.BinaryPoly, 1)
    p = x0 + x1
    for bad in (3, -1):
        with pytest.raises(ValueError, match="second argument must be in expected range"):
            equal_to(p, bad)
    # At the least value the penalty is linear, elsewhere squared.
    assert equal_to(p, 0).penalty == p
    assert equal_to(p, 1).penalty == (p - 1) * (p - 1)
    assert equal_to(p, 2).penalty == (p - 2) * (p - 2)
    with pytest.raises(ValueError):
        one_hot(-x0)
    with pytest.raises(ValueError):
        one_hot(k.BinaryPoly())
    assert repr(equal_to(k.BinaryPoly(), 0)) == "0 == 0"
    s = var(k.IsingPoly, 0) + var(k.IsingPoly, 1)
    assert equal_to(s, -2).penalty == s + 2


def test_penalty_keywords_choose_the_condition_and_warn_for_ge_gt():
    f = var(k.BinaryPoly, 0) + var(k.BinaryPoly, 1) - 1
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert repr(penalty(f, le=1, ge=0)).endswith(" <= 1")
        assert repr(penalty(f, lt=1, gt=0)).endswith(" < 1")
        assert repr(penalty(f, 2)).endswith(" == 2")
        assert repr(penalty(f, eq=None, le=None)) == repr(penalty(f))
    for kw in ("ge", "gt"):
        with pytest.warns(DeprecationWarning, match="Use penalty") as rec:
            penalty(f, **{kw: 0})
        assert len(rec) == 1
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            penalty(f, ge=0)


def test_is_satisfied_sources():
    x0, x1 = var(k.BinaryPoly, 0), var(k.BinaryPoly, 1)
    c = penalty(x0 + x1 - 1, eq=0)
    assert c.is_satisfied([1, 0]) and not c.is_satisfied([1, 1])
    with pytest.raises(IndexError, match="list size is too small"):
        c.is_satisfied([1])
    with pytest.raises(IndexError):
        c.is_satisfied({0: 1})
    assert c.is_satisfied({0: 1, 1: 0, 7: 5})
    calls = []
    c2 = penalty(x0 * x1 - 1, eq=0)
    assert c2.is_satisfied(lambda i: calls.append(i) or 1)
    assert sorted(calls) == [0, 1]
    with pytest.raises(RuntimeError):
        c2.is_satisfied(lambda i: 1.5)
    assert c2.is_satisfied(lambda i: True)
    with pytest.raises(TypeError):
        c.is_satisfied([1.0, 0.0])
    empty = k.BinaryConstraint()
    assert repr(empty) == "0 == 0" and empty.is_satisfied([]) and empty.is_satisfied({})


def test_penalty_property_caches_copies_and_refuses_auxiliaries():
    x = [var(k.BinaryPoly, i) for i in range(3)]
    c = penalty(x[0] + x[1] - 1, eq=0)
    got = c.penalty
    got += 5
    assert c.penalty == x[0] + x[1] - 1
    with pytest.raises(RuntimeError, match="Publishing ancillary variables is prohibited."):
        penalty(x[0] * x[1] * x[2]).penalty
    with pytest.raises(RuntimeError):
        k.BinaryConstraint().penalty
    with pytest.raises(AttributeError):
        c.label = "x"


def test_int_constraint_converts_to_double():
    p = var(k.BinaryIntPoly, 0) + var(k.BinaryIntPoly, 1)
    ci = equal_to(p, 1, label="L")
    cd = k.BinaryConstraint(ci)
    assert repr(cd) == repr(ci) and cd.label == "L"
    for a, b in itertools.product([0, 1], repeat=2):
        assert cd.is_satisfied([a, b]) == ci.is_satisfied([a, b])
    with pytest.raises(TypeError):
        k.BinaryIntConstraint(cd)


def test_constraint_arithmetic():
    x0 = var(k.BinaryPoly, 0)
    c = equal_to(x0, 1)
    t = c * 2
    assert type(t) is k.BinaryConstraintTerm and t[1] == 2.0
    assert (-2 * c)[1] == -2.0 and (c / 4)[1] == 0.25
    assert (c * 0)[1] == 0.0
    lst = c + c
    assert type(lst) is k.BinaryConstraints and [e[1] for e in lst] == [1.0, 1.0]
    s = sum([c, c, c])
    assert type(s) is k.BinaryConstraints and len(s) == 3
    assert (0 + c)[1] == 1.0
    with pytest.raises(ValueError, match="unsupported operand type"):
        1 + c
    for bad in (lambda: c + 0, lambda: 2 / c, lambda: c - c, lambda: -c, lambda: c // 2.0):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(RuntimeError, match="not implemented"):
        c // 2
    # A list operand's terms come first.
    t1, t2 = c * 3, c * 5
    assert [e[1] for e in c + (t1 + t2)] == [3.0, 5.0, 1.0]
    assert [e[1] for e in c + t1] == [1.0, 3.0]
    name = c
    name *= 3
    assert type(name) is k.BinaryConstraintTerm and type(c) is k.BinaryConstraint


def test_int_constraint_arithmetic():
    ci = equal_to(var(k.BinaryIntPoly, 0), 1)
    assert [(ci // n)[1] for n in (1, -1, 3)] == [1, -1, 0]
    t = ci * 2.5
    assert type(t) is k.BinaryConstraintTerm and t[1] == 2.5
    assert type(ci * 2) is k.BinaryIntConstraintTerm
    assert type(ci + equal_to(var(k.BinaryPoly, 0), 1)) is k.BinaryConstraints
    assert type(ci + ci) is k.BinaryIntConstraints


def test_constraint_plus_objective_builds_models():
    c = equal_to(var(k.BinaryPoly, 0), 1)
    m = k.BinaryMatrix(2)
    mi = k.BinaryIntMatrix(2)
    for model in (c + m, m + c, c + mi, mi + c, (2 * c) + m, m + (2 * c), (c + c) + m, m + (c + c)):
        assert type(model) is k.BinaryQuadraticModel
        assert model.logical_matrix[1] == 0.0
    assert type(equal_to(var(k.BinaryIntPoly, 0), 1) + mi) is k.BinaryIntQuadraticModel
    p = var(k.BinaryPoly, 0) * var(k.BinaryPoly, 1)
    for model in (c + p, p + c, p + (c * 3), p + (c + c), (c + c) + p):
        assert type(model) is k.BinaryQuadraticModel
    pi = var(k.BinaryIntPoly, 1)
    assert type(pi + equal_to(var(k.BinaryIntPoly, 0), 1)) is k.BinaryIntQuadraticModel
    assert type(pi + c) is k.BinaryQuadraticModel
    model = p + equal_to(var(k.BinaryIntPoly, 0), 1) * 3
    assert model.input_constraints[0][1] == 3.0
    q = p
    q += c
    assert type(q) is k.BinaryQuadraticModel and type(p) is k.BinaryPoly


def test_term_members():
    c = equal_to(var(k.BinaryPoly, 0), 1, label="c1")
    t = 2 * c
    assert repr(t[0]) == repr(c) and t.label == "c1"
    with pytest.raises(IndexError, match="index must be less than 2"):
        t[2]
    with pytest.raises(TypeError):
        t[-1]
    t[1] = 5
    assert t[1] == 5.0
    with pytest.raises(RuntimeError, match="index must be 1"):
        t[0] = 1.0
    c2, w = t
    assert repr(c2) == repr(c) and w == 5.0
    t[1] = 2.0
    u = t
    t *= 3.0
    assert t is not u and t[1] == 6.0 and u[1] == 6.0
    t = u
    t *= 3
    assert t is u and t[1] == 18.0
    assert repr(k.BinaryConstraintTerm(c, 0.5)) == "(c1: q_0 == 1, 0.5)"
    assert repr(k.BinaryConstraintTerm(c, 1e-7)).endswith(", 1e-07)")
    assert k.BinaryConstraintTerm()[1] == 0.0
    assert type(sum([t, t])) is k.BinaryConstraints
    with pytest.raises(ValueError):
        1 + t
    with pytest.raises(RuntimeError, match="not implemented"):
        t // 2
    ti = k.BinaryIntConstraintTerm(equal_to(var(k.BinaryIntPoly, 0), 1), 7)
    assert (ti // 2)[1] == 3 and (ti // -2)[1] == -3
    with pytest.raises(ZeroDivisionError):
        ti // 0
    half = ti * 0.5
    assert type(half) is k.BinaryConstraintTerm and half[1] == 3.5 and ti[1] == 7
    ti /= 2.0
    assert type(ti) is k.BinaryConstraintTerm and ti[1] == 3.5


def test_list_protocol_and_element_write_through():
    c = equal_to(var(k.BinaryPoly, 0), 1)
    lst = k.BinaryConstraints([c * w for w in (1.0, 2.0, 3.0)])
    assert len(lst) == 3 and bool(lst) and not k.BinaryConstraints()
    assert repr(k.BinaryConstraints()) == "[]"
    assert lst[-1][1] == 3.0
    for bad in (-4, 3):
        with pytest.raises(IndexError):
            lst[bad]
    lst[0][1] = 9.0
    assert lst[0][1] == 9.0
    lst[0] *= 2
    assert lst[0][1] == 18.0
    with pytest.raises(IndexError):
        lst.insert(4, c * 1.0)
    lst.insert(3, c * 4.0)
    lst.insert(-4, c * 0.5)
    assert [e[1] for e in lst] == [0.5, 18.0, 2.0, 3.0, 4.0]
    assert [e[1] for e in lst[::-2]] == [4.0, 2.0, 0.5]
    with pytest.raises(RuntimeError, match="different sizes"):
        lst[0:2] = lst[0:3]
    del lst[1:3]
    assert [e[1] for e in lst] == [0.5, 3.0, 4.0]
    assert lst.pop()[1] == 4.0 and lst.pop(0)[1] == 0.5
    with pytest.raises(IndexError):
        k.BinaryConstraints().pop()
    before = len(lst)
    with pytest.raises(RuntimeError):
        lst.extend([c * 1.0, c])
    assert len(lst) == before
    with pytest.raises(TypeError):
        k.BinaryQuadraticModel(var(k.BinaryPoly, 0), [c * 1.0])


def test_element_objects_survive_structural_changes():
    c = equal_to(var(k.BinaryPoly, 0), 1)
    lst = k.BinaryConstraints([c * 1.0])
    first = lst[0]
    it = iter(lst)
    for i in range(100):
        lst.append(c * float(i))
    # The element object still writes through after the list has grown.
    assert first[1] == 1.0
    first[1] = 42.0
    assert lst[0][1] == 42.0
    assert next(it)[1] == 42.0
    popped = lst[5]
    lst.clear()
    assert popped[1] == 4.0


GROWTH = [
    ("append", lambda lst, t: lst.append(t)),
    ("extend list", lambda lst, t: lst.extend(type(lst)([t] * 70))),
    ("extend iterable", lambda lst, t: lst.extend([t] * 70)),
    ("iadd list", lambda lst, t: lst.__iadd__(type(lst)([t] * 70))),
    ("iadd term", lambda lst, t: lst.__iadd__(t)),
    ("insert at end", lambda lst, t: lst.insert(len(lst), t)),
]


@pytest.mark.parametrize("name,grow", GROWTH, ids=[g[0] for g in GROWTH])
@pytest.mark.parametrize("prefix,cls,weight", [("Binary", k.BinaryPoly, 7.0),
                                               ("IsingInt", k.IsingIntPoly, 7)])
def test_writes_through_an_element_object_reach_the_list_after_growth(
        name, grow, prefix, cls, weight):
    c = equal_to(var(cls, 0), 1)
    lst = getattr(k, prefix + "Constraints")([c * 1, c * 2])
    first, second = lst[0], lst[1]
    for _ in range(64):
        grow(lst, c * 3)
    first[1] = weight
    second *= 5
    assert lst[0][1] == weight and lst[1][1] == 10
    assert lst[0] is first


def test_element_objects_follow_their_element_when_others_move():
    c = equal_to(var(k.BinaryPoly, 0), 1)
    lst = k.BinaryConstraints([c * float(w) for w in range(6)])
    objs = [lst[i] for i in range(6)]
    lst.insert(0, c * 10.0)     # [10, 0, 1, 2, 3, 4, 5]
    del lst[2]                  # [10, 0, 2, 3, 4, 5]; objs[1] removed
    assert lst.pop(1)[1] == 0.0   # [10, 2, 3, 4, 5]; objs[0] removed
    del lst[1:4:2]              # [10, 3, 5]: objs[2] and objs[4] removed
    for o, w in zip(objs, range(6)):
        o[1] = 100.0 + w
    assert [e[1] for e in lst] == [10.0, 103.0, 105.0]
    # A removed element's object keeps its own copy, as a popped value would.
    assert [objs[i][1] for i in (0, 1, 2, 4)] == [100.0, 101.0, 102.0, 104.0]
    last = lst[-1]
    assert last is objs[5]
    lst.pop()
    last[1] = -1.0
    assert [e[1] for e in lst] == [10.0, 103.0]


def test_list_operators():
    c = equal_to(var(k.BinaryPoly, 0), 1)
    ci = equal_to(var(k.BinaryIntPoly, 0), 1)
    lst = c + c
    other = lst
    lst += lst
    assert len(lst) == 4 and len(other) == 4 and lst is not other
    assert [e[1] for e in 2 * lst] == [2.0] * 4 and [e[1] for e in lst] == [1.0] * 4
    assert len(sum([lst, lst])) == 8
    with pytest.raises(ValueError, match="unsupported operand type"):
        1 + lst
    for bad in (lambda: lst + 0, lambda: 0.0 + lst, lambda: lst // 2.0):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(RuntimeError, match="not implemented"):
        lst // 2
    li = ci + ci
    old = lst
    lst += li
    assert type(lst) is k.BinaryConstraints and len(lst) == 6 and len(old) == 4
    li2 = li
    li2 *= 0.5
    assert type(li2) is k.BinaryConstraints and type(li) is k.BinaryIntConstraints
    assert type(li * 2 ** 40) is k.BinaryConstraints
    neg = li * -7
    assert [e[1] for e in neg // 2] == [-3, -3]
    assert repr(c * 0.1 + c).endswith(", 0.1), (q_0 == 1, 1)]")
    assert k.BinaryConstraints.__array_priority__ == 10


def test_enum():
    assert k.InequalityFormulation.Linear is k.IntegerEncodingMethod.Linear
    assert k.Linear == k.InequalityFormulation.Linear
    assert int(k.Default) == 8
    assert k.InequalityFormulation.RelaxationQuadra.value == 7


# ---------------------------------------------------------------------------
# Weights: division by zero and non-finite weights are refused where they arise
# ---------------------------------------------------------------------------

def _double_weight_ops():
    c = equal_to(var(k.BinaryPoly, 0), 1)
    ci = equal_to(var(k.BinaryIntPoly, 0), 1)
    t, ti = c * 2.0, ci * 3
    lst, li = c + c, ci + ci
    inf, nan = math.inf, math.nan

    def term_set(x):
        u = c * 1.0
        u[1] = x

    def term_ref_set(x):
        m = k.BinaryQuadraticModel(c * 1.0)
        m.input_constraints[0][1] = x

    def term_ref_imul(x):
        m = k.BinaryQuadraticModel(c * 1.0)
        r = m.input_constraints[0]
        r *= x

    zero_division = [
        ("constraint / 0.0", lambda: c / 0.0),
        ("int constraint / 0.0", lambda: ci / 0.0),
        ("int constraint // 0", lambda: ci // 0),
        ("term / 0.0", lambda: t / 0.0),
        ("int term / 0.0", lambda: ti / 0.0),
        ("term /= 0.0", lambda: t.__itruediv__(0.0)),
        ("list / 0.0", lambda: lst / 0.0),
        ("list /= 0.0", lambda: lst.__itruediv__(0.0)),
        ("int list / 0.0", lambda: li / 0.0),
        ("int list // 0", lambda: li // 0),
        ("term ref /= 0.0", lambda: k.BinaryQuadraticModel(c * 1.0).input_constraints[0]
         .__itruediv__(0.0)),
    ]
    non_finite = []
    for x in (inf, -inf, nan):
        non_finite += [
            (f"constraint * {x}", lambda x=x: c * x),
            (f"{x} * constraint", lambda x=x: x * c),
            (f"int constraint * {x}", lambda x=x: ci * x),
            (f"term * {x}", lambda x=x: t * x),
            (f"term *= {x}", lambda x=x: t.__imul__(x)),
            (f"list * {x}", lambda x=x: lst * x),
            (f"list *= {x}", lambda x=x: lst.__imul__(x)),
            (f"int list * {x}", lambda x=x: li * x),
            (f"Term(c, {x})", lambda x=x: k.BinaryConstraintTerm(c, x)),
            (f"term[1] = {x}", lambda x=x: term_set(x)),
            (f"term ref[1] = {x}", lambda x=x: term_ref_set(x)),
            (f"term ref *= {x}", lambda x=x: term_ref_imul(x)),
        ]
    non_finite += [
        ("overflowing product", lambda: (c * 1e300) * 1e300),
        ("overflowing quotient", lambda: (c * 1e300) / 1e-300),
        ("constraint / tiny", lambda: c / 1e-320),
    ]
    return zero_division, non_finite, (t, lst)


_ZERO, _NON_FINITE, _ = _double_weight_ops()


@pytest.mark.parametrize("op", [o for _, o in _ZERO], ids=[n for n, _ in _ZERO])
def test_division_of_a_weight_by_zero_raises(op):
    with pytest.raises(ZeroDivisionError):
        op()


@pytest.mark.parametrize("op", [o for _, o in _NON_FINITE], ids=[n for n, _ in _NON_FINITE])
def test_non_finite_weights_are_refused(op):
    with pytest.raises(ValueError, match="weight must be a finite number"):
        op()


def test_refused_weight_operations_change_nothing():
    _, _, (t, lst) = _double_weight_ops()
    for op in (lambda: t.__imul__(math.inf), lambda: t.__itruediv__(0.0),
               lambda: lst.__imul__(math.nan), lambda: lst.__itruediv__(0.0)):
        with pytest.raises((ValueError, ZeroDivisionError)):
            op()
    assert t[1] == 2.0 and [e[1] for e in lst] == [1.0, 1.0]
