"""Element access `x[i]`, `x[i, j]` takes a shortcut for exact int keys that
fix every axis of an array; every key must give what `__getitem__` gives when
called by name: the same element (terms, symbol), a new object that keeps the
array alive, and the same error."""

import gc
import weakref

import numpy as np
import pytest

from kestrin import BinaryIntPolyArray, BinaryPolyArray, IsingIntPolyArray, IsingPolyArray
import kestrin

ARRAYS = [BinaryPolyArray, BinaryIntPolyArray, IsingPolyArray, IsingIntPolyArray]


def numbered(cls, shape):
    """An array whose element at flat position f is the variable f times f+1."""
    a = cls(shape)
    poly = type(a.data)
    for f, index in enumerate(np.ndindex(*shape)):
        p = poly({(f,): f + 1})
        p.symbol = "abc"[f % 3]
        a[index] = p
    return a


KEYS = [
    ((4,), 3), ((4,), -4), ((4,), 4), ((4,), -5), ((4,), (2,)), ((4,), True),
    ((4,), np.int64(1)), ((4,), 2 ** 40), ((4,), 1.0), ((4,), (1, 0)),
    ((3, 4), (2, 3)), ((3, 4), (-1, -4)), ((3, 4), (3, 0)), ((3, 4), (0, -5)),
    ((3, 4), 1), ((3, 4), (1,)), ((3, 4), (1, slice(None))), ((3, 4), (1, None)),
    ((3, 4), (False, 2)), ((3, 4), [1, 2]), ((3, 4), (1, 2, 0)), ((3, 4), (1, 2 ** 33)),
    ((2, 3, 4), (1, 2, 3)), ((2, 3, 4), (-2, 0, -1)), ((2, 3, 4), (1, 2)),
    ((2, 2, 2, 2, 2), (1, 0, 1, 0, 1)), ((2, 2, 2, 2, 2), (1, 0, 1, 0, 2)),
]


def outcome(f):
    try:
        v = f()
    except Exception as e:  # noqa: BLE001 - the comparison is the point
        return ("error", type(e), str(e))
    if hasattr(v, "asdict") and not hasattr(v, "shape"):
        return ("poly", type(v), list(v.asdict().items()), v.symbol)
    return ("other", type(v), str(v))


@pytest.mark.parametrize("cls", ARRAYS, ids=lambda c: c.__name__)
@pytest.mark.parametrize("shape, key", KEYS, ids=[repr(k) for k in KEYS])
def test_item_access_matches_getitem(cls, shape, key):
    a = numbered(cls, shape)
    assert outcome(lambda: a[key]) == outcome(lambda: cls.__getitem__(a, key))


def test_elements_are_copies_that_keep_the_array_alive():
    a = numbered(BinaryPolyArray, (2, 2))
    ref = weakref.ref(a)
    e = a[1, 0]
    e += a[0, 0]
    assert a[1, 0].asdict() == {(2,): 3}
    assert e is not a[1, 0] and a[1, 0] is not a[1, 0]
    del a
    gc.collect()
    assert ref() is not None
    del e
    gc.collect()
    assert ref() is None


def test_views_and_subclasses_take_the_overloads():
    a = numbered(BinaryPolyArray, (2, 3))
    view = a[1]
    assert view[2].asdict() == {(5,): 6}

    class Sub(BinaryPolyArray):
        def __getitem__(self, key):
            return ("sub", key)
    assert Sub((2, 2))[1, 1] == ("sub", (1, 1))
    x = kestrin.gen_symbols(kestrin.BinaryPoly, 3, 2)
    assert [x[i, j].asdict() for i in range(3) for j in range(2)] == [
        {(f,): 1.0} for f in range(6)]
