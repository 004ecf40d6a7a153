"""Operators that reuse a left operand nothing else can see: the results equal
those of the copying path, and no operand that anyone can still read changes."""

import gc
import operator
import subprocess
import sys
import weakref

import numpy as np
import pytest

import kestrin
from kestrin import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly

CLASSES = [BinaryPoly, BinaryIntPoly, IsingPoly, IsingIntPoly]
DOUBLE_CLASSES = [BinaryPoly, IsingPoly]


def poly(cls, d):
    return cls(d)


def sample(cls):
    return cls({(0,): 1, (1, 2): 3, (): 2})


def terms(p):
    return list(p.asdict().items())


# Each case: an expression on a temporary left operand and on a named one; the
# named form copies, so the two must agree term by term, order and symbol too.
CASES = [
    ("add poly", lambda t, q: t + q, [None]),
    ("add int", lambda t, q: t + 3, [None]),
    ("add float", lambda t, q: t + 2.5, DOUBLE_CLASSES),
    ("radd int", lambda t, q: 3 + t, [None]),
    ("radd float", lambda t, q: 2.5 + t, DOUBLE_CLASSES),
    ("sub int", lambda t, q: t - 2, [None]),
    ("sub float", lambda t, q: t - 2.0, DOUBLE_CLASSES),
    ("mul int", lambda t, q: t * 3, [None]),
    ("rmul int", lambda t, q: 3 * t, [None]),
    ("mul float", lambda t, q: t * 0.5, DOUBLE_CLASSES),
    ("mul tiny float", lambda t, q: t * 1e-11, DOUBLE_CLASSES),
    ("mul zero", lambda t, q: t * 0, [None]),
    ("cancel constant", lambda t, q: t - 2, [None]),
]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("label, op, classes", CASES, ids=[c[0] for c in CASES])
def test_temporary_results_equal_copies(cls, label, op, classes):
    if classes != [None] and cls not in classes:
        pytest.skip("not this class")
    q = cls({(5,): 1, (0,): -1})
    named = sample(cls)
    named.symbol = "z"
    want = op(named, q)
    got = op(sample_with_symbol(cls, named.symbol), q)  # a temporary left operand
    assert type(got) is type(want)
    assert terms(got) == terms(want) and got.symbol == want.symbol
    assert terms(named) == terms(sample(cls))  # the named operand is unchanged


def sample_with_symbol(cls, symbol):
    p = sample(cls)
    p.symbol = symbol
    return p


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_sum_over_temporaries_matches_loop(cls):
    x = [cls({(i,): 1}) for i in range(40)]
    loop = cls()
    for i in range(40):
        for j in range(i, 40):
            loop += (i + j) * x[i] * x[j]
    got = sum((i + j) * x[i] * x[j] for i in range(40) for j in range(i, 40))
    assert terms(got) == terms(loop)
    assert all(terms(p) == [((i,), 1)] for i, p in enumerate(x))
    assert terms(kestrin.sum_poly((i + j) * x[i] * x[j] for i in range(40)
                                  for j in range(i, 40))) == terms(loop)


def test_operands_others_can_read_stay_unchanged():
    x = kestrin.gen_symbols(BinaryPoly, 3)
    # A numpy object array owns the only reference to its elements.
    arr = np.array([x[0] + 1, x[1] * 2, x[2] - 1], dtype=object)
    before = [terms(p) for p in arr]
    for result in (arr + 1, arr * 3, arr - 2, arr * 0.5, 2 * arr):
        assert [terms(p) for p in arr] == before
        assert all(r is not p for r, p in zip(result, arr))
    # An element of a list, a dict value.
    held = [x[0] + x[1]]
    assert terms(held[0] + 1) != terms(held[0])
    d = {"k": x[0] + x[1]}
    assert terms(d["k"] * 2) != terms(d["k"])
    # A temporary with a weak reference is not reused: the reference dies with it.
    refs = []

    def weakly_held():
        p = x[0] + x[1]
        refs.append(weakref.ref(p))
        return p
    result = weakly_held() + 1
    assert refs[0]() is None and terms(result) == [((0,), 1.0), ((1,), 1.0), ((), 1.0)]
    # functools.reduce and itertools.accumulate keep what they hand out.
    import functools
    import itertools
    parts = list(itertools.accumulate([x[0] + 0, x[1] + 0, x[2] + 0]))
    assert [len(p.asdict()) for p in parts] == [1, 2, 3]
    assert len(functools.reduce(operator.add, [x[0] + 0, x[1] + 0]).asdict()) == 2


def test_temporaries_are_reused():
    x = kestrin.gen_symbols(BinaryPoly, 3)
    ids = []

    def track(p):
        ids.append(id(p))
        return p
    results = [track(x[0] + x[1]) + x[2], track(x[0] + x[1]) * 2, track(x[0] + x[1]) - 1,
               track(x[0] + x[1]) + 1.5, 3 * track(x[0] + x[1])]
    assert [id(r) for r in results] == ids
    named = x[0] + x[1]
    assert (named + x[2]) is not named


def test_subclass_operands_keep_their_class():
    class Sub(BinaryPoly):
        pass
    s = Sub({(0,): 1})
    r = Sub({(0,): 1}) + s
    assert type(r) is BinaryPoly and terms(r) == [((0,), 2.0)]


def test_gc_and_results_are_distinct_objects():
    x = kestrin.gen_symbols(BinaryPoly, 4)
    seen = [sum(x[i] * x[j] for j in range(4)) for i in range(4)]
    gc.collect()
    assert len({id(p) for p in seen}) == 4
    assert [len(p.asdict()) for p in seen] == [4, 4, 4, 4]


def test_sum_poly_of_iterators():
    x = kestrin.gen_symbols(BinaryPoly, 3)
    assert terms(kestrin.sum_poly(iter([x[0], x[1], x[1]]))) == [((0,), 1.0), ((1,), 2.0)]
    assert kestrin.sum_poly(iter([])) == 0 and isinstance(kestrin.sum_poly(iter([])), BinaryPoly)
    i = kestrin.gen_symbols(IsingIntPoly, 2)
    assert isinstance(kestrin.sum_poly(p for p in i), IsingIntPoly)
    with pytest.raises(TypeError):
        kestrin.sum_poly(p for p in [BinaryPoly(1), BinaryIntPoly(1)])


def test_tracing_interpreter_still_copies_correctly():
    # Under a profiler the call paths differ; results must not.
    code = """
import sys, kestrin
x = kestrin.gen_symbols(kestrin.BinaryPoly, 50)
sys.setprofile(lambda *a: None)
s = sum(x[i] * x[i + 1] for i in range(49))
sys.setprofile(None)
t = kestrin.BinaryPoly()
for i in range(49):
    t += x[i] * x[i + 1]
assert list(s.asdict().items()) == list(t.asdict().items())
print("ok")
"""
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.stdout.strip() == "ok", out.stderr


def test_sum_keeps_reusing_in_hot_code():
    # After a few rounds the interpreter specialises the call of sum(), which
    # then reaches the operators through other C frames; the running total must
    # still be reused (else every step copies it and sum() is quadratic), and
    # callers that keep what they hand out must still get copies. A fresh
    # interpreter, so that the rounds start cold.
    code = """
import itertools, kestrin
for cls in (kestrin.BinaryPoly, kestrin.BinaryIntPoly, kestrin.IsingPoly, kestrin.IsingIntPoly):
    x = [cls({(i,): 1}) for i in range(5)]
    def run():
        ids = []
        def track(p):
            ids.append(id(p))
            return p
        total = sum(track(x[i] + 0) for i in range(5))
        parts = list(itertools.accumulate([x[0] + 0, x[1] + 0, x[2] + 0]))
        return (id(total) == ids[0] and len(total.asdict()) == 5
                and [len(p.asdict()) for p in parts] == [1, 2, 3])
    print(cls.__name__, [run() for _ in range(40)].count(False))
"""
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert out.stdout.split() == ["BinaryPoly", "0", "BinaryIntPoly", "0", "IsingPoly", "0",
                                  "IsingIntPoly", "0"], out.stderr
