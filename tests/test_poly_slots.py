"""The operators `+ - *` (and in-place, and reflected) take a shortcut for the
common operand pairs; every pair must give what the overloads give when
called by name: same class, terms in the same order, symbol, identity of
in-place results, and the same error."""

import operator

import numpy as np
import pytest

from kestrin import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly, gen_symbols

CLASSES = [BinaryPoly, BinaryIntPoly, IsingPoly, IsingIntPoly]
TWIN = {BinaryPoly: BinaryIntPoly, BinaryIntPoly: BinaryPoly,
        IsingPoly: IsingIntPoly, IsingIntPoly: IsingPoly}
OTHER_KIND = {BinaryPoly: IsingPoly, BinaryIntPoly: IsingIntPoly,
              IsingPoly: BinaryPoly, IsingIntPoly: BinaryIntPoly}


class MyInt(int):
    pass


class MyFloat(float):
    pass


def sample(cls):
    p = cls({(0,): 1, (1, 2): 3, (): 2})
    p.symbol = "z"
    return p


# Right-hand operands, each made fresh for the class under test.
OPERANDS = [
    ("same", lambda cls: cls({(2,): 5, (0,): -1})),
    ("same cancelling", lambda cls: cls({(0,): -1, (): -2})),
    ("empty", lambda cls: cls()),
    ("twin", lambda cls: TWIN[cls]({(3,): 2})),
    ("other kind", lambda cls: OTHER_KIND[cls]({(3,): 2})),
    ("float", lambda cls: 2.5),
    ("float zero", lambda cls: 0.0),
    ("float tiny", lambda cls: 1e-11),
    ("float nan", lambda cls: float("nan")),
    ("int", lambda cls: 3),
    ("int zero", lambda cls: 0),
    ("int negative", lambda cls: -7),
    ("int min", lambda cls: -2 ** 31),
    ("int max", lambda cls: 2 ** 31 - 1),
    ("int above 32 bits", lambda cls: 2 ** 31),
    ("int huge", lambda cls: 2 ** 70),
    ("bool", lambda cls: True),
    ("bool false", lambda cls: False),
    ("int subclass", lambda cls: MyInt(4)),
    ("float subclass", lambda cls: MyFloat(1.5)),
    ("numpy float", lambda cls: np.float64(2.5)),
    ("numpy int", lambda cls: np.int64(3)),
    ("dict", lambda cls: {(1,): 2}),
    ("term tuple", lambda cls: ((1, 4), 2)),
    ("string", lambda cls: "x"),
    ("none", lambda cls: None),
    ("numpy array", lambda cls: np.array([1.0, 2.0])),
]

BINARY = [("+", operator.add, "__add__", "__radd__"),
          ("-", operator.sub, "__sub__", "__rsub__"),
          ("*", operator.mul, "__mul__", "__rmul__")]
IN_PLACE = [("+=", operator.iadd, "__iadd__", operator.add),
            ("-=", operator.isub, "__isub__", operator.sub),
            ("*=", operator.imul, "__imul__", operator.mul)]


def asks_first(a):
    """Operands whose own method the protocol asks before the polynomial's
    reflected one (sequences and None have no number method)."""
    return type(a) in CLASSES or isinstance(a, (int, float, np.ndarray, np.generic))


def by_name(a, b, name, rname):
    """The binary operator protocol spelled with the methods themselves."""
    r = getattr(type(a), name)(a, b) if asks_first(a) else NotImplemented
    if r is NotImplemented and type(a) is not type(b) and hasattr(type(b), rname):
        r = getattr(type(b), rname)(b, a)
    if r is NotImplemented:
        raise TypeError("unsupported operand")
    return r


def outcome(f):
    try:
        return "value", f()
    except Exception as e:  # noqa: BLE001 - the comparison is the point
        # A refused pair's TypeError text names the operator; compare the class.
        return "error", (type(e), "" if isinstance(e, TypeError) else str(e))


def normal(v):
    if isinstance(v, np.ndarray):
        return ("array", [normal(x) for x in v])
    if type(v) in CLASSES:
        return (type(v).__name__, list(v.asdict().items()), v.symbol)
    return (type(v).__name__, v)


def same(got, want):
    assert got[0] == want[0], (got, want)
    if got[0] == "error":
        assert got[1] == want[1]
    else:
        assert repr(normal(got[1])) == repr(normal(want[1]))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("label, make", OPERANDS, ids=[o[0] for o in OPERANDS])
def test_binary_operators_match_the_overloads(cls, label, make):
    for _, op, name, rname in BINARY:
        same(outcome(lambda: op(sample(cls), make(cls))),
             outcome(lambda: by_name(sample(cls), make(cls), name, rname)))
        same(outcome(lambda: op(make(cls), sample(cls))),
             outcome(lambda: by_name(make(cls), sample(cls), name, rname)))


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("label, make", OPERANDS, ids=[o[0] for o in OPERANDS])
def test_in_place_operators_match_the_overloads(cls, label, make):
    for _, iop, name, op in IN_PLACE:
        a = sample(cls)
        got = outcome(lambda: iop(a, make(cls)))
        b = sample(cls)

        def want_fn():
            r = getattr(type(b), name)(b, make(cls))
            return op(b, make(cls)) if r is NotImplemented else r
        want = outcome(want_fn)
        same(got, want)
        if got[0] == "value":
            assert (got[1] is a) == (want[1] is b)
            assert repr(normal(a)) == repr(normal(b))


def test_self_operands():
    for cls in CLASSES:
        p = sample(cls)
        assert list((p + p).asdict().items()) == list(cls.__add__(p, p).asdict().items())
        assert (p - p).asdict() == {}
        q = sample(cls)
        q += q
        assert q.asdict() == {k: 2 * v for k, v in sample(cls).asdict().items()}


def test_subclasses_keep_the_operator_protocol():
    class Sub(BinaryPoly):
        pass

    class Reflecting(BinaryPoly):
        def __radd__(self, other):
            return "reflected first"

    class Adding(BinaryPoly):
        def __add__(self, other):
            return "own add"

    x = BinaryPoly({(0,): 1})
    s = Sub({(1,): 1})
    # The left operand's method decides unless the right one's class overrides
    # the reflected method.
    for r, order in ((x + s, [(0,), (1,)]), (s + x, [(1,), (0,)])):
        assert type(r) is BinaryPoly and [k for k in r.asdict()] == order and r.symbol == "q"
    assert x + Reflecting({(1,): 1}) == "reflected first"
    assert Adding({(1,): 1}) + x == "own add"
    assert 2 * s == BinaryPoly({(1,): 2}) and type(2 * s) is BinaryPoly
    s += x
    assert type(s) is Sub and s.asdict() == {(1,): 1, (0,): 1}

    class Grandchild(Sub):
        pass
    assert (x + Grandchild({(2,): 1})).asdict() == {(0,): 1, (2,): 1}
    with pytest.raises(TypeError):
        class Keyword(BinaryPoly, flag=True):
            pass



# Left operands made by the operators and by array indexing rather than by the
# constructor: their in-place results and `+a` must be the very object too,
# whichever way the call goes (the shortcut, the overloads, the method by name).
MADE = [("sum", lambda p: p + type(p)()),
        ("scaled", lambda p: 1 * p),
        ("element", lambda p: element_of(p))]


def element_of(p):
    x = gen_symbols(type(p), 2)
    x[1] = p
    return x[1]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
@pytest.mark.parametrize("made, remake", MADE, ids=[m[0] for m in MADE])
@pytest.mark.parametrize("label, make", OPERANDS, ids=[o[0] for o in OPERANDS])
def test_made_objects_are_their_own_in_place_results(cls, made, remake, label, make):
    p = sample(cls)
    for _, iop, name, _ in IN_PLACE:
        for call in (iop, lambda a, b, name=name: getattr(type(a), name)(a, b)):
            a = remake(p)
            b = cls(a.asdict())  # the same value, made by the constructor
            b.symbol = a.symbol
            got, want = outcome(lambda: call(a, make(cls))), outcome(lambda: call(b, make(cls)))
            same(got, want)
            if got[0] == "value":
                assert (got[1] is a) == (want[1] is b), (name, got[1], want[1])
    a = remake(p)
    assert +a is a
