"""The callable forms of sum_poly, pair_sum, product, union, intersection and
symmetric_difference: class form (variables), call form (results of a callable),
the shortcut for fewer than two values, call order and failures."""

import inspect
import itertools
import math
import re

import numpy as np
import pytest

import kestrin
from kestrin import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly

CLASSES = [BinaryPoly, BinaryIntPoly, IsingPoly, IsingIntPoly]
BINARY_CLASSES = [BinaryPoly, BinaryIntPoly]
CAST_PREFIX = "Unable to cast Python instance of type "
REDUCERS = ["sum_poly", "pair_sum", "product", "union", "intersection", "symmetric_difference"]
LOGICAL = ["union", "intersection", "symmetric_difference"]


def var(cls, i, c=1):
    return cls({(i,): c})


def variable_of(cls):
    """func returning the variable of its argument (one parameter)."""
    return lambda i: var(cls, i)


def is_binary(cls):
    return cls in BINARY_CLASSES


def evaluate(p, x):
    """Brute-force value of p from its terms; x maps index -> value."""
    return sum(c * math.prod(x[i] for i in m) for m, c in p.asdict().items())


def assignments(cls, indices):
    values = (0, 1) if is_binary(cls) else (-1, 1)
    distinct = sorted(set(indices))
    for combo in itertools.product(values, repeat=len(distinct)):
        yield dict(zip(distinct, combo))


def fold_values(name, xs):
    """What each reducer means for the values of its operands."""
    if name == "sum_poly":
        return sum(xs)
    if name == "product" or name == "intersection":
        return math.prod(xs)
    if name == "pair_sum":
        return sum(a * b for a, b in itertools.combinations(xs, 2))
    if name == "union":
        return int(any(xs))
    return sum(xs) % 2  # symmetric_difference


def indices_of(args):
    """The variable indices a range or a list stands for (32-bit pattern)."""
    if isinstance(args[0], list):
        return args[0]
    return [v % 2**32 for v in range(*args)]


def classes_for(name):
    return BINARY_CLASSES if name in LOGICAL else CLASSES


def recorder(make):
    """A function with make's signature that logs its arguments in `calls`."""
    def f(*args):
        f.calls.append(args)
        return make(*args)
    f.calls = []
    f.__signature__ = inspect.signature(make)
    return f


# ---------------------------------------------------------------------------
# Class form: the result folds the variables, func is never called
# ---------------------------------------------------------------------------

VARIABLE_INPUTS = [(3,), (0,), (2, 5), (-2, 2), (6, 0, -2), ([2, 2, 5],), ([1, 1, 2],),
                   ([4294967295, 0, 4294967295],), ([7],)]


@pytest.mark.parametrize("name", REDUCERS)
@pytest.mark.parametrize("args", VARIABLE_INPUTS, ids=str)
def test_class_form_evaluates_like_its_operation(name, args):
    idx = indices_of(args)
    if name == "pair_sum" and isinstance(args[0], list) and len(idx) < 2:
        pytest.skip("pair_sum needs two items")
    for cls in classes_for(name):
        p = getattr(kestrin, name)(*args, cls)
        assert type(p) is cls
        coefficient_type = int if cls in (BinaryIntPoly, IsingIntPoly) else float
        assert all(type(c) is coefficient_type for c in p.asdict().values())
        for x in assignments(cls, idx):
            assert evaluate(p, x) == fold_values(name, [x[i] for i in idx]), (cls, x)


@pytest.mark.parametrize("call, expected", [
    (lambda: kestrin.sum_poly(3, BinaryPoly), {(0,): 1, (1,): 1, (2,): 1}),
    (lambda: kestrin.sum_poly([1, 1, 2], BinaryPoly), {(1,): 2, (2,): 1}),
    (lambda: kestrin.sum_poly(0, BinaryPoly), {}),
    (lambda: kestrin.pair_sum([2, 2, 5], IsingPoly), {(): 1, (2, 5): 2}),
    (lambda: kestrin.pair_sum([2, 2, 5], BinaryIntPoly), {(2,): 1, (2, 5): 2}),
    (lambda: kestrin.pair_sum(1, BinaryPoly), {}),
    (lambda: kestrin.product(0, BinaryIntPoly), {(): 1}),
    (lambda: kestrin.product(-3, 0, BinaryPoly), {(4294967293, 4294967294, 4294967295): 1}),
    (lambda: kestrin.product([1, 1], IsingIntPoly), {(): 1}),
    (lambda: kestrin.product([2, 2, 5], IsingPoly), {(5,): 1}),
    (lambda: kestrin.union(3, BinaryPoly),
     {(0,): 1, (1,): 1, (2,): 1, (0, 1): -1, (0, 2): -1, (1, 2): -1, (0, 1, 2): 1}),
    (lambda: kestrin.symmetric_difference(3, BinaryIntPoly),
     {(0,): 1, (1,): 1, (2,): 1, (0, 1): -2, (0, 2): -2, (1, 2): -2, (0, 1, 2): 4}),
    (lambda: kestrin.intersection(0, BinaryPoly), {(): 1}),
    (lambda: kestrin.union(0, BinaryPoly), {}),
    (lambda: kestrin.symmetric_difference([1, 1, 2], BinaryPoly), {(2,): 1}),
])
def test_class_form_terms(call, expected):
    assert call().asdict() == expected


@pytest.mark.parametrize("name", REDUCERS)
def test_only_the_polynomial_classes_select_the_class_form(name):
    # Functions named like a class and a callable object whose __name__ is a
    # class name are called like any function.
    calls = []

    def BinaryIntWeight(i):  # noqa: N802 - the name is the point
        calls.append(i)
        return var(BinaryPoly, i)

    def IsingTerm(i):  # noqa: N802
        calls.append(i)
        return var(BinaryPoly, i)

    class Call:
        __name__ = "BinaryPoly"

        def __call__(self, i):
            calls.append(i)
            return var(BinaryPoly, i)

    expected = getattr(kestrin, name)(3, variable_of(BinaryPoly)).asdict()
    for func in (BinaryIntWeight, IsingTerm, Call()):
        calls.clear()
        got = getattr(kestrin, name)(3, func)
        assert type(got) is BinaryPoly and got.asdict() == expected and calls
    # An array class is called too (and its result refused), never taken as
    # the class of its elements.
    with pytest.raises((ValueError, RuntimeError, TypeError)):
        getattr(kestrin, name)(3, kestrin.BinaryPolyArray)


def test_logical_reducers_call_ising_named_callables():
    # Only the Binary prefixes select the class form of the logical folds:
    # IsingPoly is called like any callable, and its result is refused.
    for name in LOGICAL:
        with pytest.raises(ValueError, match="^Invalid argument$"):
            getattr(kestrin, name)(2, IsingPoly)
        single = getattr(kestrin, name)([5], IsingPoly)
        assert type(single) is IsingPoly and single.asdict() == {(): 5}


@pytest.mark.parametrize("name", ["Bin", "Isin", "binaryPoly", "B"])
def test_short_or_other_names_take_the_call_form(name):
    f = recorder(lambda i: var(BinaryPoly, i))
    f.__name__ = name
    assert kestrin.sum_poly(2, f).asdict() == {(0,): 1, (1,): 1}
    assert f.calls == [(0,), (1,)]


# ---------------------------------------------------------------------------
# Call form: results folded, the first result last; agrees with the class form
# ---------------------------------------------------------------------------

@pytest.mark.parametrize("name", REDUCERS)
@pytest.mark.parametrize("args", [(4,), (1, 4), (7, 0, -3), ([3, 3, 0, 1],)], ids=str)
def test_call_form_of_variables_matches_class_form(name, args):
    for cls in classes_for(name):
        got = getattr(kestrin, name)(*args, variable_of(cls))
        assert type(got) is cls
        assert got.asdict() == pytest.approx(getattr(kestrin, name)(*args, cls).asdict())


@pytest.mark.parametrize("name", ["sum_poly", "product", "union", "intersection",
                                  "symmetric_difference"])
def test_call_form_calls_once_per_value_in_order(name):
    for args, values in [((3,), [0, 1, 2]), ((10, 0, -3), [10, 7, 4, 1]),
                         ((-2, 2), [-2, -1, 0, 1]), (([4294967295, 3, 3],), [4294967295, 3, 3])]:
        f = recorder(lambda i: var(BinaryPoly, i % 7))
        getattr(kestrin, name)(*args, f)
        assert f.calls == [(v,) for v in values]
        assert all(type(a) is int for (a,) in f.calls)


def test_sum_and_product_of_general_results():
    # Results with several terms, cross-checked on every assignment.
    polys = {0: BinaryPoly({(0,): 2.0, (): 1.0}), 1: BinaryPoly({(0, 1): -1.5}),
             2: BinaryPoly({(1,): 3.0, (2,): 0.5})}
    for name in ["sum_poly", "product", "union", "intersection", "symmetric_difference"]:
        got = getattr(kestrin, name)(3, lambda i: polys[i])
        for x in assignments(BinaryPoly, [0, 1, 2]):
            vals = [evaluate(polys[i], x) for i in range(3)]
            if name == "sum_poly":
                want = sum(vals)
            elif name in ("product", "intersection"):
                want = math.prod(vals)
            elif name == "union":
                want = functools_fold(lambda a, b: a + b - a * b, vals)
            else:
                want = functools_fold(lambda a, b: a + b - 2 * a * b, vals)
            assert evaluate(got, x) == pytest.approx(want), (name, x)


def functools_fold(op, vals):
    acc = vals[0]
    for v in vals[1:]:
        acc = op(acc, v)
    return acc


def test_stored_results_are_not_changed():
    p = BinaryIntPoly({(0,): 2, (1,): -1})
    before = p.asdict()
    assert kestrin.sum_poly(4, lambda i: p).asdict() == {(0,): 8, (1,): -4}
    assert kestrin.product(2, lambda i: p).asdict() == (p * p).asdict()
    assert kestrin.union(3, lambda i: p).asdict() == (p | p | p).asdict()
    assert kestrin.pair_sum(3, lambda i: p).asdict() == (p * p * 3).asdict()
    assert kestrin.pair_sum(3, lambda i, j: p).asdict() == (p * 3).asdict()
    assert p.asdict() == before


def test_results_are_new_objects_of_the_base_class():
    class Sub(BinaryPoly):
        pass

    first = Sub({(0,): 1})
    got = kestrin.sum_poly(2, lambda i: first if i == 0 else BinaryPoly({(1,): 1}))
    assert type(got) is BinaryPoly and got is not first
    assert got.asdict() == {(0,): 1, (1,): 1}


@pytest.mark.parametrize("name, make, expected", [
    ("sum_poly", lambda i: var(BinaryPoly, 0, 1 if i == 0 else -1), {}),
    ("product", lambda i: var(BinaryPoly, i, 1e-6), {}),       # 1e-12 falls under the zero rule
    ("product", lambda i: var(BinaryIntPoly, i) if i != 1 else BinaryIntPoly(), {}),
    ("intersection", lambda i: var(BinaryPoly, i) if i != 1 else BinaryPoly(), {}),
    ("symmetric_difference", lambda i: var(BinaryPoly, 0), {}),
    ("union", lambda i: var(BinaryPoly, i, 2), {(0,): 2, (1,): 2, (0, 1): -4}),
])
def test_cancellation_and_zero_rule(name, make, expected):
    assert getattr(kestrin, name)(2, make).asdict() == expected


def test_product_calls_every_value_after_a_zero_factor():
    f = recorder(lambda i: BinaryPoly() if i == 1 else var(BinaryPoly, i))
    assert kestrin.product(3, f).asdict() == {}
    assert f.calls == [(0,), (1,), (2,)]


# ---------------------------------------------------------------------------
# Fewer than two values: the first result itself (all but pair_sum)
# ---------------------------------------------------------------------------

SENTINELS = [None, 3, "text", BinaryPoly({(0,): 1}), IsingIntPoly({(1,): 2})]


@pytest.mark.parametrize("name", ["sum_poly", "product", "union", "intersection",
                                  "symmetric_difference"])
@pytest.mark.parametrize("args, value", [((1,), 0), ((5, 6), 5), ((4, 3, -1), 4),
                                         ((0, 10, 20), 0), (([7],), 7)])
def test_short_input_returns_the_first_result_itself(name, args, value):
    for sentinel in SENTINELS:
        f = recorder(lambda i: sentinel)
        assert getattr(kestrin, name)(*args, f) is sentinel
        assert f.calls == [(value,)]


@pytest.mark.parametrize("name", ["sum_poly", "product", "union", "intersection",
                                  "symmetric_difference"])
@pytest.mark.parametrize("args", [(0,), (-3,), (5, 5), (4, 1), (0, 5, -1), ([],)], ids=str)
def test_empty_input_of_the_call_form_is_refused_without_a_call(name, args):
    f = recorder(lambda i: var(BinaryPoly, i))
    with pytest.raises(ValueError, match="^Invalid argument$"):
        getattr(kestrin, name)(*args, f)
    assert f.calls == []


def test_pair_sum_has_no_shortcut():
    two = recorder(lambda i, j: var(IsingIntPoly, i))
    got = kestrin.pair_sum(1, two)
    assert type(got) is IsingIntPoly and got.asdict() == {}
    assert two.calls == [(0, 1)]

    def one(i):
        one.calls.append(i)
        return var(BinaryPoly, i)
    one.calls = []
    got = kestrin.pair_sum(5, 5, one)
    assert type(got) is BinaryPoly and got.asdict() == {}
    assert one.calls == [5]


# ---------------------------------------------------------------------------
# pair_sum call forms
# ---------------------------------------------------------------------------

def test_pair_sum_call_order():
    calls = []

    def two(i, j):
        calls.append((i, j))
        return var(BinaryPoly, i) * var(BinaryPoly, j)

    kestrin.pair_sum(0, 5, 2, two)
    assert calls == [(0, 2), (0, 2), (0, 4), (2, 4)]
    calls.clear()
    kestrin.pair_sum(3, 0, -1, two)
    assert calls == [(3, 2), (3, 2), (3, 1), (2, 1)]
    calls.clear()
    kestrin.pair_sum([9, 2147483648, 9], two)
    assert calls == [(9, 2147483648), (9, 2147483648), (9, 9), (2147483648, 9)]

    ones = []

    def one(i):
        ones.append(i)
        return var(IsingPoly, i)

    got = kestrin.pair_sum(3, one)
    assert ones == [0, 0, 1, 0, 2, 1, 2]
    assert got.asdict() == {(0, 1): 1.0, (0, 2): 1.0, (1, 2): 1.0}
    ones.clear()
    kestrin.pair_sum((i for i in [4, 5, 6]), one)
    assert ones == [4, 4, 5, 4, 6, 5, 6]


@pytest.mark.parametrize("cls, expected", [(BinaryPoly, {(3,): 6.0}), (IsingIntPoly, {(): 6})])
def test_pair_sum_of_equal_variables(cls, expected):
    assert kestrin.pair_sum(4, lambda i: var(cls, 3)).asdict() == expected


@pytest.mark.parametrize("func, calls", [
    (lambda i, j=0: var(BinaryPoly, i) * var(BinaryPoly, j), 4),
    (lambda *args: var(BinaryPoly, args[0]), 7),
    (lambda *args, **kw: var(BinaryPoly, args[0]), 4),
])
def test_pair_sum_counts_every_declared_parameter(func, calls):
    rec = []

    def wrapped(*args, **kw):
        rec.append(args)
        return func(*args, **kw)

    wrapped.__signature__ = __import__("inspect").signature(func)
    kestrin.pair_sum(3, wrapped)
    assert len(rec) == calls


def test_pair_sum_cancelling_pairs():
    f = lambda i, j: var(BinaryIntPoly, 0, 1 if i == 0 else -2)  # noqa: E731
    assert kestrin.pair_sum(3, f).asdict() == {}


# ---------------------------------------------------------------------------
# Arguments and failures
# ---------------------------------------------------------------------------

def test_keywords_and_overload_order():
    f = lambda i: var(BinaryPoly, i)  # noqa: E731
    for name in REDUCERS:
        fn = getattr(kestrin, name)
        assert fn(stop=3, func=f).asdict() == fn(3, f).asdict()
        assert fn(start=0, stop=3, step=1, func=f).asdict() == fn(0, 3, f).asdict()
        assert fn(iterable=[0, 1, 2], func=f).asdict() == fn(range(3), f).asdict()
        lines = [ln.split(". ", 1)[1] for ln in fn.__doc__.splitlines()
                 if re.match(r"\d+\. ", ln)]
        assert "(stop: int, func:" in lines[0]
        assert "(start: int, stop: int, func:" in lines[1]
        assert "(start: int, stop: int, step: int, func:" in lines[2]
        assert "(iterable: Iterable, func:" in lines[3]


@pytest.mark.parametrize("args", [(3.0, lambda i: i), (3, 4), (2**31, lambda i: i),
                                  (object(), lambda i: i)])
def test_unmatched_arguments_raise_type_error(args):
    for name in REDUCERS:
        with pytest.raises(TypeError):
            getattr(kestrin, name)(*args)


@pytest.mark.parametrize("name", REDUCERS)
def test_bad_items_fail_before_any_call(name):
    for items in ([-1], [2**32], [1.5], ["a"], [0, 1, -1]):
        f = recorder(lambda i: var(BinaryPoly, i))
        with pytest.raises(RuntimeError, match="^" + CAST_PREFIX):
            getattr(kestrin, name)(items, f)
        assert f.calls == []
    f = recorder(lambda i: var(BinaryPoly, i))
    got = getattr(kestrin, name)([True, np.int64(3), np.uint32(2)], f)
    assert [a for (a,) in f.calls[:1]] == [1] and type(got) is BinaryPoly


@pytest.mark.parametrize("name", REDUCERS)
def test_too_few_items_raise_value_error_before_name(name):
    class NoName:
        def __call__(self, i):
            raise AssertionError("called")

    sizes = [[], [4]] if name == "pair_sum" else [[]]
    for items in sizes:
        for func in (NoName(), BinaryPoly):
            with pytest.raises(ValueError, match="^Invalid argument$"):
                getattr(kestrin, name)(items, func)


def test_iterable_is_read_once_before_func():
    events = []

    def items():
        for i in range(3):
            events.append(("item", i))
            yield i

    def f(i):
        events.append(("call", i))
        return var(BinaryPoly, i)

    kestrin.sum_poly(items(), f)
    assert events[:3] == [("item", 0), ("item", 1), ("item", 2)]
    assert [e for e in events if e[0] == "call"] == [("call", 0), ("call", 1), ("call", 2)]


@pytest.mark.parametrize("name", REDUCERS)
def test_callables_without_a_name_are_called(name):
    class NoName:
        def __call__(self, *args):
            raise AssertionError("called")

    bad = NoName()
    for func in (NoName(), bad):
        with pytest.raises(AssertionError, match="called"):
            getattr(kestrin, name)(3, func)
    bad.__name__ = 5
    with pytest.raises(AssertionError, match="called"):
        getattr(kestrin, name)(3, bad)


@pytest.mark.parametrize("name", REDUCERS)
def test_first_result_of_no_accepted_class(name):
    results = [3, 2.5, None] + ([IsingPoly({(0,): 1})] if name in LOGICAL else [])
    for result in results:
        f = recorder(lambda *args: result)
        with pytest.raises(ValueError, match="^Invalid argument$"):
            getattr(kestrin, name)(3, f)
        assert len(f.calls) == 1


@pytest.mark.parametrize("name", REDUCERS)
def test_later_result_of_another_class(name):
    first_cls, other = (BinaryPoly, BinaryIntPoly) if name in LOGICAL else (BinaryPoly, IsingPoly)
    for later in (var(other, 1), 7):
        f = recorder(lambda i: var(first_cls, 0) if i == 0 else later)
        with pytest.raises(RuntimeError, match="^" + CAST_PREFIX):
            getattr(kestrin, name)(3, f)
    # None must not make the binding layer retry the overload (calling func again).
    f = recorder(lambda i: var(first_cls, 0) if i == 0 else None)
    with pytest.raises(RuntimeError, match="^$"):
        getattr(kestrin, name)(3, f)
    assert f.calls == ([(0,), (0,), (1,)] if name == "pair_sum" else [(0,), (1,)])
    f.calls.clear()
    with pytest.raises(RuntimeError, match="^$"):
        getattr(kestrin, name)([0, 1, 2], f)
    assert len(f.calls) == (3 if name == "pair_sum" else 2)


@pytest.mark.parametrize("name", REDUCERS)
def test_exception_of_func_passes_through(name):
    class Boom(Exception):
        pass

    def f(*args):
        if args[0] == 1:
            raise Boom("boom")
        return var(BinaryPoly, args[0])

    with pytest.raises(Boom, match="boom"):
        getattr(kestrin, name)(3, f)


@pytest.mark.parametrize("func", [lambda: var(BinaryPoly, 0),
                                  lambda i, j, k: var(BinaryPoly, 0)])
def test_pair_sum_refuses_other_parameter_counts(func):
    with pytest.raises(ValueError, match="^Invalid argument$"):
        kestrin.pair_sum(3, func)
    with pytest.raises(ValueError, match="^Invalid argument$"):
        kestrin.pair_sum([0, 1], func)


def test_pair_sum_propagates_the_error_of_inspect():
    class Unsigned:
        __name__ = "unsigned"
        __signature__ = 5  # inspect.signature raises TypeError on it

        def __call__(self, i):
            raise AssertionError("called")

    with pytest.raises(TypeError, match="__signature__"):
        kestrin.pair_sum(3, Unsigned())


@pytest.mark.parametrize("name", REDUCERS)
def test_zero_step_is_refused_before_any_call(name):
    f = recorder(lambda *args: var(BinaryPoly, 0))
    for func in (f, BinaryPoly):
        for start, stop in [(0, 5), (5, 0), (3, 3)]:
            with pytest.raises(ValueError, match="step must not be zero"):
                getattr(kestrin, name)(start, stop, 0, func)
    assert f.calls == []


@pytest.mark.parametrize("name", REDUCERS)
def test_reversed_and_huge_ranges_follow_python_range(name):
    # A range running against its step is empty, in the class form too; spans
    # beyond 32 bits are counted exactly.
    empty = getattr(kestrin, name)(5, 0, BinaryPoly)
    assert empty.asdict() == getattr(kestrin, name)(0, BinaryPoly).asdict()
    f = recorder(lambda *args: var(BinaryPoly, args[0] % 5))
    getattr(kestrin, name)(-2**31, 2**31 - 1, 2**31 - 1, f)
    values = list(range(-2**31, 2**31 - 1, 2**31 - 1))
    assert len(values) == 3
    if name == "pair_sum":
        pairs = [(a, b) for a, b in itertools.combinations(values, 2)]
        expected = [values[0]] + [v for pair in pairs for v in pair]
    else:
        expected = values
    assert f.calls == [(v,) for v in expected]
