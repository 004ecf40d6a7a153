"""Polynomial classes: construction, symbol, comparison, queries, printing,
conversions, evaluation and substitution."""

import itertools
import operator
import struct

import numpy as np
import pytest

import kestrin
from kestrin import BinaryIntPoly, BinaryPoly, IsingIntPoly, IsingPoly

CLASSES = [BinaryPoly, BinaryIntPoly, IsingPoly, IsingIntPoly]
DOUBLE_CLASSES = [BinaryPoly, IsingPoly]
INT_CLASSES = [BinaryIntPoly, IsingIntPoly]
BINARY = {BinaryPoly, BinaryIntPoly}
TWIN = {BinaryPoly: BinaryIntPoly, BinaryIntPoly: BinaryPoly,
        IsingPoly: IsingIntPoly, IsingIntPoly: IsingPoly}
CAST_TERM = "Unable to cast Python object to Poly term"
CAST_PREFIX = "Unable to cast Python instance of type "


def is_int_class(cls):
    return cls in INT_CLASSES


def monomial(cls, indices):
    """The normal form of a monomial by the kind's rule (x·x = x, s·s = 1)."""
    if cls in BINARY:
        return tuple(sorted(set(indices)))
    return tuple(sorted(i for i in set(indices) if indices.count(i) % 2))


def value(p, assignment):
    """Brute-force evaluation of p from its terms."""
    total = 0
    for m, c in p.asdict().items():
        prod = c
        for i in m:
            prod *= assignment[i]
        total += prod
    return total


@pytest.fixture(params=CLASSES, ids=lambda c: c.__name__)
def cls(request):
    return request.param


# --------------------------------------------------------------------------
# class attributes
# --------------------------------------------------------------------------

def test_class_attributes(cls):
    assert cls.__doc__ == "no docstring"
    assert cls.__array_priority__ == 10
    p = cls()
    with pytest.raises(TypeError):
        hash(p)
    with pytest.raises(AttributeError):
        p.anything = 1


def test_only_first_overload_carries_docstring(cls):
    doc = cls.__add__.__doc__
    assert doc.count("no docstring") == 1
    assert doc.index("no docstring") < doc.index("2. __add__")
    assert "no docstring" not in (cls.asdict.__doc__ or "")
    assert cls.count.__doc__.rstrip().endswith("no docstring")


def test_floor_division_signatures(cls):
    result = cls.__name__ if cls in INT_CLASSES else "None"
    assert cls.__floordiv__.__doc__.startswith(
        f"__floordiv__(self: kestrin.{cls.__name__}, arg0: int) -> {result.replace(cls.__name__, 'kestrin.' + cls.__name__)}")


def test_logical_methods_only_on_binary_classes(cls):
    names = ["__and__", "__rand__", "__or__", "__ror__", "__xor__", "__rxor__",
             "__iand__", "__ior__", "__ixor__", "__invert__"]
    assert all(hasattr(cls(), n) == (cls in BINARY) for n in names)


def test_non_operator_methods_raise_type_error(cls):
    with pytest.raises(TypeError):
        cls().count(1)


# --------------------------------------------------------------------------
# construction
# --------------------------------------------------------------------------

# (arguments, terms for Binary, terms for Ising); int-valued so that every class
# takes them.
CONSTRUCTION = [
    ((), {}, {}),
    ((2,), {(): 2}, {(): 2}),
    ((True,), {(): 1}, {(): 1}),
    (((3,),), {(): 3}, {(): 3}),
    (((3, 5),), {(3,): 5}, {(3,): 5}),
    ((((0, 1), 2),), {(0, 1): 2}, {(0, 1): 2}),
    ((([1, 0], 2),), {(0, 1): 2}, {(0, 1): 2}),
    (((1, 0, 2),), {(0, 1): 2}, {(0, 1): 2}),
    (((0, 0, 2),), {(0,): 2}, {(): 2}),
    (((0, 1, 0, 4),), {(0, 1): 4}, {(1,): 4}),
    ((range(3),), {(0, 1): 2}, {(0, 1): 2}),
    (((np.int64(3), 2),), {(3,): 2}, {(3,): 2}),
    ((({0: 1}), (0, -1)), {}, {}),
    (({0: 1, (0,): 1},), {(0,): 2}, {(0,): 2}),
    (({(): 4},), {(): 4}, {(): 4}),
    (({(0, 1): 2}, (1, 0, 1)), {(0, 1): 3}, {(0, 1): 3}),
    (({4294967295: 1},), {(4294967295,): 1}, {(4294967295,): 1}),
]


@pytest.mark.parametrize("args, binary, ising", CONSTRUCTION)
def test_construction(cls, args, binary, ising):
    p = cls(*args)
    expected = binary if cls in BINARY else ising
    assert p.asdict() == expected
    coefficient_type = int if is_int_class(cls) else float
    assert all(type(c) is coefficient_type for c in p.asdict().values())


@pytest.mark.parametrize("args, expected", [
    ((1e-11,), {}),
    (((3, 1.5),), {(3,): 1.5}),
    (({0: 1.0, 1: 0.5, 2: 1e-11},), {(0,): 1.0, (1,): 0.5}),
    (({0: 1.0}, (0, -1.0 + 1e-11)), {}),
    ((np.float32(0.5),), {(): 0.5}),
])
@pytest.mark.parametrize("cls", DOUBLE_CLASSES, ids=lambda c: c.__name__)
def test_construction_double_coefficients(cls, args, expected):
    assert cls(*args).asdict() == expected


@pytest.mark.parametrize("args, exc, message", [
    (([],), ValueError, ""),
    (("",), ValueError, ""),
    (({"a": 1},), ValueError, ""),
    (({frozenset([1]): 1},), ValueError, ""),
    ((None,), RuntimeError, CAST_TERM),
    (("a",), RuntimeError, CAST_TERM),
    (({0: "x"},), RuntimeError, CAST_TERM),
    (((0, None),), RuntimeError, CAST_TERM),
    (((-1, 1),), RuntimeError, CAST_PREFIX),
    (((4294967296, 1),), RuntimeError, CAST_PREFIX),
    (((1.0, 1),), RuntimeError, CAST_PREFIX),
    ((("ab", 1),), RuntimeError, CAST_PREFIX),
    ((("", 1),), RuntimeError, CAST_PREFIX),
    (({(0, -1): 1},), RuntimeError, CAST_PREFIX),
    (({-1: 1},), RuntimeError, CAST_PREFIX),
    (({4294967296: 1},), RuntimeError, CAST_PREFIX),
    (({"a": None},), ValueError, ""),  # the key is examined before the value
    (((-1, None),), RuntimeError, CAST_PREFIX),  # indices before the coefficient
])
def test_construction_errors(cls, args, exc, message):
    with pytest.raises(exc) as info:
        cls(*args)
    if message:
        assert str(info.value).startswith(message)
    else:
        assert str(info.value) == ""


@pytest.mark.parametrize("args", [(1.5,), ({0: 1.5},), ((0, 2.0),), ((0, 2 ** 31),),
                                  ((0, np.float64(1)),)])
@pytest.mark.parametrize("cls", INT_CLASSES, ids=lambda c: c.__name__)
def test_int_classes_refuse_non_int_coefficients(cls, args):
    with pytest.raises(RuntimeError, match=CAST_TERM):
        cls(*args)


def test_constructor_takes_no_keywords(cls):
    with pytest.raises(TypeError):
        cls(x=1)


def test_copy_is_independent_and_keeps_symbol(cls):
    p = cls((0, 1, 3))
    p.symbol = "z"
    q = cls(p)
    assert q.symbol == "z" and q == p
    q += q
    assert p.asdict() == {monomial(cls, [0, 1]): 3}


def test_other_polynomials_are_read_as_numbers(cls):
    twin = TWIN[cls]
    assert cls(twin(3)).asdict() == {(): 3}
    with pytest.raises(RuntimeError, match=CAST_TERM):
        cls(twin((0, 1)))
    with pytest.raises(RuntimeError, match=CAST_TERM):
        cls(cls((0, 1)), 0)  # not the copy overload: read through its number conversion


def test_ising_symbol_is_default_of_ising_classes():
    assert BinaryPoly().symbol == "q" and BinaryIntPoly().symbol == "q"
    assert IsingPoly().symbol == "s" and IsingIntPoly().symbol == "s"


# --------------------------------------------------------------------------
# symbol
# --------------------------------------------------------------------------

@pytest.mark.parametrize("written, read", [("x", "x"), (b"z", "z"), (bytearray(b"w"), "w"),
                                            ("\u00e9", "\u00e9")])
def test_symbol_round_trip_and_printing(cls, written, read):
    p = cls((0, 1, 2))
    p.symbol = written
    assert p.symbol == read
    assert str(p) == f"2 {read}_0 {read}_1"


@pytest.mark.parametrize("written, exc, message", [
    (None, ValueError, "Cannot convert None to a character"),
    ("", ValueError, "Cannot convert empty string to a character"),
    ("\u0100", ValueError, "Character code point not in range(0x100)"),
    ("ab", ValueError, "Expected a character, but multi-character string found"),
    (5, TypeError, None),
])
def test_symbol_errors(cls, written, exc, message):
    p = cls()
    with pytest.raises(exc) as info:
        p.symbol = written
    if message:
        assert str(info.value) == message
    assert p.symbol == cls().symbol


# --------------------------------------------------------------------------
# comparison
# --------------------------------------------------------------------------

# (left terms, right operand, expected ==), for every class; int-valued.
EQUALITY = [
    ({}, 0, True),
    ({}, 0.0, True),
    ({}, 1e-11, True),
    ({}, 1, False),
    ({}, False, True),
    ({(): 3}, 3, True),
    ({(): 3}, 3.0, True),
    ({(): 3}, 3 + 5e-11, True),
    ({(): 3}, np.int64(3), True),
    ({(): 3}, np.float64(3), True),
    ({(): 3, (0,): 1}, 3, False),
    ({(0,): 1}, 1, False),
    ({(0,): 1}, {0: 1}, True),
    ({(0,): 1}, {(0,): 1}, True),
    ({(0,): 1}, {0: 1, 1: 0}, True),
    ({(0,): 1}, {0: 1, 1: 1}, False),
    ({(0,): 1}, (0, 1), True),
    ({(0,): 1}, [0, 1], True),
    ({(0,): 1}, (0, 2), False),
    ({(0,): 1}, (1, 1), False),
    ({}, (5, 0), True),
    ({(0,): 1, (1,): 1}, (0, 1), False),
]


@pytest.mark.parametrize("terms, right, expected", EQUALITY)
def test_equality(cls, terms, right, expected):
    p = cls(terms)
    assert (p == right) is expected
    assert (p != right) is (not expected)


def test_polynomial_equality_tolerance_and_symbol(cls):
    p = cls({(0,): 2, (1, 2): -3})
    q = cls({(0,): 2, (1, 2): -3})
    q.symbol = "y"
    assert p == q and not p != q
    assert p != cls({(0,): 2, (1, 2): -3, (): 1})
    assert p == TWIN[cls]({(0,): 2, (1, 2): -3})
    if not is_int_class(cls):
        assert p == cls({(0,): 2 + 5e-11, (1, 2): -3 - 5e-11})


def test_term_comparison_is_exact():
    assert BinaryPoly((0, 1.0)) == (0, 1.0)
    assert not BinaryPoly((0, 1.0)) == (0, 1.0 + 1e-12)
    assert BinaryIntPoly(2) == 2.00000000001


def test_twin_constants_compare_by_value_not_truncated():
    assert not BinaryIntPoly(2) == BinaryPoly(2.5)
    assert not BinaryPoly(2.5) == BinaryIntPoly(2)
    assert BinaryIntPoly(2) == BinaryPoly(2.0)
    assert IsingPoly(2.5) == BinaryPoly(2.5)  # other kind: read as a number


@pytest.mark.parametrize("right, exc, message", [
    (None, RuntimeError, CAST_TERM),
    ("a", RuntimeError, CAST_TERM),
    ([], ValueError, ""),
    ("ab", RuntimeError, CAST_PREFIX),
    ({"k": 1}, ValueError, ""),
    ({0: "v"}, RuntimeError, CAST_TERM),
])
@pytest.mark.parametrize("compare", [operator.eq, operator.ne])
def test_equality_errors(cls, compare, right, exc, message):
    with pytest.raises(exc) as info:
        compare(cls((0, 1)), right)
    assert str(info.value).startswith(message)


@pytest.mark.parametrize("cls", INT_CLASSES, ids=lambda c: c.__name__)
def test_int_classes_compare_float_terms_as_errors(cls):
    with pytest.raises(RuntimeError, match=CAST_TERM):
        cls((0, 1)) == (0, 1.5)


def test_other_kind_non_constant_polynomial_fails_to_compare(cls):
    other = IsingPoly if cls in BINARY else BinaryPoly
    with pytest.raises(RuntimeError, match=CAST_TERM):
        cls((0, 1)) == other((0, 1.0))


# --------------------------------------------------------------------------
# queries, numbers, printing
# --------------------------------------------------------------------------

# terms, count, degree, is_number, is_linear, is_quadratic, constant, max_index
QUERIES = [
    ({}, 0, -1, True, True, True, 0, 0),
    ({(): 2}, 1, 0, True, True, True, 2, 0),
    ({(0,): 1}, 1, 1, False, True, True, 0, 0),
    ({(0, 5): 3, (2,): 1}, 2, 2, False, False, True, 0, 5),
    ({(1, 2, 7): 1, (): -4}, 2, 3, False, False, False, -4, 7),
]


@pytest.mark.parametrize("terms, count, degree, number, linear, quadratic, constant, max_index",
                         QUERIES)
def test_queries(cls, terms, count, degree, number, linear, quadratic, constant, max_index):
    p = cls(terms)
    assert (p.count(), p.degree(), p.is_number(), p.is_linear(), p.is_quadratic(),
            p.constant(), p.max_index()) == (count, degree, number, linear, quadratic,
                                             constant, max_index)
    assert type(p.constant()) is (int if is_int_class(cls) else float)


MATRIX_CLASS = {BinaryPoly: kestrin.BinaryMatrix, BinaryIntPoly: kestrin.BinaryIntMatrix,
                IsingPoly: kestrin.IsingMatrix, IsingIntPoly: kestrin.IsingIntMatrix}


def _dense(size, cells):
    dense = np.zeros((size, size))
    for (i, j), v in cells.items():
        dense[i, j] = v
    return dense


@pytest.mark.parametrize("terms, dense, constant", [
    ({}, _dense(1, {}), 0),
    ({(0, 5): 3, (2,): 1}, _dense(6, {(0, 5): 3, (2, 2): 1}), 0),
    ({(1, 0): -2, (1,): 4, (): 7}, _dense(2, {(0, 1): -2, (1, 1): 4}), 7),
])
def test_to_matrix(cls, terms, dense, constant):
    matrix, c = cls(terms).to_Matrix()
    assert type(matrix) is MATRIX_CLASS[cls]
    assert type(c) is (int if is_int_class(cls) else float) and c == constant
    np.testing.assert_array_equal(matrix.to_numpy(), dense)


def test_to_matrix_refuses_cubic_terms(cls):
    with pytest.raises(ValueError, match="^argument poly must be quadratic equation$"):
        cls({(0, 1, 2): 1}).to_Matrix()


@pytest.mark.parametrize("terms, text", [
    ({}, "0"),
    ({(): 2}, "2"),
    ({(): -1}, "-1"),
    ({(0,): 1, (): -1}, "q_0 - 1"),
    ({(0,): -1, (): 1}, "- q_0 + 1"),
    ({(0, 1): 2, (2,): -1, (): 3}, "2 q_0 q_1 - q_2 + 3"),
    ({(10,): 1, (2,): 1}, "q_2 + q_10"),
    ({(1, 2): 1, (0, 5): 1}, "q_0 q_5 + q_1 q_2"),
    ({(0,): 1234567}, "1.23457e+06 q_0"),
])
def test_printing(cls, terms, text):
    p = cls(terms)
    if is_int_class(cls):
        text = text.replace("1.23457e+06", "1234567")
    if cls not in BINARY:
        text = text.replace("q_", "s_")
    assert str(p) == text and repr(p) == text


@pytest.mark.parametrize("cls", DOUBLE_CLASSES, ids=lambda c: c.__name__)
def test_printing_double_coefficients(cls):
    assert str(cls({(3,): -0.5, (): 2.5})) == "- 0.5 " + ("q" if cls in BINARY else "s") + "_3 + 2.5"
    assert str(cls(2.5)) == "2.5"


def test_numbers(cls):
    assert (int(cls()), float(cls()), operator.index(cls())) == (0, 0.0, 0)
    assert (int(cls(7)), float(cls(7)), operator.index(cls(-7))) == (7, 7.0, -7)
    assert [10, 20, 30][cls(1)] == 20
    assert hex(cls(255)) == "0xff"
    for convert in (int, float, operator.index):
        with pytest.raises(RuntimeError):
            convert(cls((0, 1)))


@pytest.mark.parametrize("constant, exc", [(2.5, TypeError), (-0.5, TypeError),
                                           (float("nan"), TypeError),
                                           (2.0 ** 31, OverflowError), (-2.0 ** 31 - 1, OverflowError),
                                           (float("inf"), OverflowError)])
@pytest.mark.parametrize("cls", DOUBLE_CLASSES, ids=lambda c: c.__name__)
def test_non_integral_constant_is_not_an_int(cls, constant, exc):
    # int() and index() must not truncate 2.5 to 2 or wrap a value beyond 32 bits.
    p = cls(constant)
    for convert in (int, operator.index):
        with pytest.raises(exc):
            convert(p)
    assert float(p) == constant or constant != constant


def test_int_range_limits_convert(cls):
    assert int(cls(-2 ** 31)) == -2 ** 31
    assert int(cls(2 ** 31 - 1)) == 2 ** 31 - 1


def test_asdict(cls):
    p = cls({(0, 5): 3, (2,): 1, (): -1})
    d = p.asdict()
    assert d == {(0, 5): 3, (2,): 1, (): -1}
    assert all(type(k) is tuple and all(type(i) is int for i in k) for k in d)
    assert cls(d) == p  # round trip


def test_asdict_values_keep_their_bits_and_share_objects(cls):
    # Values are shared between entries of equal bits (a model's millions of
    # terms hold a few dozen values); sharing must never hand one entry the
    # object of another value, also when more values than any cache holds
    # alternate.
    if is_int_class(cls):
        values = [1000, -1000, 2 ** 31 - 1, -2 ** 31, 7] + [k * 7919 - 123456 for k in range(3000)]
    else:
        nans = [struct.unpack("<d", struct.pack("<Q", bits))[0]
                for bits in (0x7FF8000000000001, 0x7FF8000000000002, 0xFFF8000000000000)]
        values = [1000.5, -1000.5, 1e300, -1e-9] + nans + [k * 0.37 + 0.001 for k in range(3000)]
    bits = (lambda v: v) if is_int_class(cls) else (lambda v: struct.pack("<d", v))
    terms = [((i,), values[i % len(values)]) for i in range(2 * len(values))]
    d = cls(dict(terms)).asdict()
    assert [(m, type(c), bits(c)) for m, c in terms] == [
        (m, type(d[m]), bits(d[m])) for m, _ in terms]
    repeated = cls({(i,): values[0] for i in range(100)}).asdict()
    assert len({id(c) for c in repeated.values()}) == 1


# --------------------------------------------------------------------------
# change_variables, to_Ising, to_Binary
# --------------------------------------------------------------------------

def test_change_variables(cls):
    p = cls({(0, 5): 3, (2,): 1})
    x0x0 = monomial(cls, [0, 0])
    assert p.change_variables({5: 0}).asdict() == ({x0x0: 3, (2,): 1} if x0x0 else {(): 3, (2,): 1})
    assert p.change_variables([7, 7, 7, 7, 7, 7]).asdict() == (
        {(7,): 4} if cls in BINARY else {(): 3, (7,): 1})
    assert p.change_variables(lambda i: i + 10).asdict() == {(10, 15): 3, (12,): 1}
    assert p.change_variables({7: 0}) == p  # unmapped variables keep their index


def test_change_variables_merges_and_removes(cls):
    p = cls({(3,): 2, (4,): -2, (5,): 1})
    assert p.change_variables({4: 3}).asdict() == {(5,): 1}


def test_change_variables_callable_calls_and_errors(cls):
    p = cls({(0, 1): 1, (1,): 1})
    calls = []
    p.change_variables(lambda i: calls.append(i) or i)
    assert sorted(calls) == [0, 1, 1]  # every occurrence is asked
    with pytest.raises(RuntimeError, match=CAST_PREFIX):
        p.change_variables(lambda i: -1)
    with pytest.raises(RuntimeError, match=CAST_PREFIX):
        p.change_variables(lambda i: 1.5)
    with pytest.raises(KeyError):
        p.change_variables(lambda i: {}[i])


def test_change_variables_short_list_and_bad_arguments(cls):
    p = cls({(0, 5): 3})
    with pytest.raises(IndexError, match="list size is too small"):
        p.change_variables([1, 2])
    for bad in ({-1: 0}, [1.5], 3, "ab"):
        with pytest.raises(TypeError):
            p.change_variables(bad)


def test_callable_that_changes_the_polynomial_is_safe(cls):
    p = cls({(i,): 1 for i in range(50)})

    def grow(i):
        p.__iadd__(cls({(100 + i,): 1}))
        return 1

    assert p.decode(grow) == 50
    n = p.count()
    assert p.change_variables(lambda i: grow(i) and i).count() == n


@pytest.mark.parametrize("ascending", [True, False])
@pytest.mark.parametrize("cls", [BinaryPoly, BinaryIntPoly], ids=lambda c: c.__name__)
def test_to_ising_brute_force(cls, ascending):
    p = cls({(0, 1, 2): 3, (0, 1): -2, (2,): 5, (): 1})
    s = p.to_Ising(ascending) if not ascending else p.to_Ising()
    assert type(s) is IsingPoly and s.symbol == "s"
    for spins in itertools.product([-1, 1], repeat=3):
        x = [(1 + v) // 2 if ascending else (1 - v) // 2 for v in spins]
        assert value(s, spins) == pytest.approx(value(p, x))


@pytest.mark.parametrize("ascending", [True, False])
@pytest.mark.parametrize("cls", [IsingPoly, IsingIntPoly], ids=lambda c: c.__name__)
def test_to_binary_brute_force(cls, ascending):
    p = cls({(0, 1, 2): 3, (0, 1): -2, (2,): 5, (): 1})
    b = p.to_Binary(ascending=ascending)
    assert type(b) is (BinaryIntPoly if cls is IsingIntPoly else BinaryPoly)
    for x in itertools.product([0, 1], repeat=3):
        spins = [2 * v - 1 if ascending else 1 - 2 * v for v in x]
        assert value(b, x) == value(p, spins)


def test_to_own_kind_is_a_copy_with_symbol(cls):
    p = cls({(0, 1): 2})
    p.symbol = "z"
    q = p.to_Binary() if cls in BINARY else p.to_Ising(False)
    assert q == p and q.symbol == "z"
    q *= 3
    assert p == cls({(0, 1): 2})
    if cls is IsingIntPoly:
        assert type(q) is IsingPoly


def test_binary_to_ising_examples():
    x0 = BinaryPoly((0, 1.0))
    assert x0.to_Ising() == {(): 0.5, (0,): 0.5}
    assert x0.to_Ising(False) == {(): 0.5, (0,): -0.5}


# --------------------------------------------------------------------------
# evaluation and substitution
# --------------------------------------------------------------------------

@pytest.fixture
def p3(cls):
    """3 x0 x5 + x2."""
    return cls({(0, 5): 3, (2,): 1})


def test_decode_forms(cls, p3):
    assert p3.decode([1, 1]) == 4
    assert p3.decode([1, 1], default=0) == 0
    assert p3.decode({0: 1, 5: 0}) == 1
    assert p3.decode({}) == 4
    assert p3.decode(lambda i: 1) == 4
    assert p3.replace_all([1, 1]) == p3.decode([1, 1])
    assert p3.replace_all(dict={2: 0}, default=2) == 12
    result_type = int if is_int_class(cls) else float
    assert all(type(r) is result_type for r in
               (p3.decode([1]), p3.decode({}), p3.decode(lambda i: 0), p3.replace_all([])))


def test_decode_brute_force(cls):
    p = cls({(0, 1, 2): 3, (0, 1): -2, (2,): 5, (): 1})
    for x in itertools.product([-1, 0, 1, 2], repeat=3):
        expected = value(p, x)
        assert p.decode(list(x)) == expected
        assert p.decode(dict(enumerate(x))) == expected
        assert kestrin.replace_all(p, list(x)) == expected
        assert kestrin.replace_all(p, dict(enumerate(x))) == expected
        assert kestrin.replace_all(p, lambda i: x[i]) == expected


def test_decode_with_none_substitutes(cls, p3):
    r = p3.decode({0: 1}, None)
    assert type(r) is cls and r == cls({(5,): 3, (2,): 1})
    full = p3.decode({0: 1, 2: 1, 5: 1}, None)
    assert type(full) is (int if is_int_class(cls) else float) and full == 4
    assert p3.decode({}, None) == p3
    assert cls().decode({}, None) == 0 and type(cls().decode({}, None)) is type(full)
    assert cls().decode([]) == 0


def test_replace(cls, p3):
    r = p3.replace({0: 1, 2: 1, 5: 1})
    assert type(r) is cls and r == 4 and r.is_number()
    assert p3.replace({0: 0}) == cls((2, 1))
    assert p3.replace({7: 5}) == p3
    assert cls({(0, 1): 1, (1,): 2}).replace({0: 1}) == cls((1, 3))


def test_callable_evaluation_calls_every_occurrence(cls, p3):
    calls = []
    p3.decode(lambda i: calls.append(i) or 1)
    assert sorted(calls) == [0, 2, 5]


@pytest.mark.parametrize("call, exc, message", [
    (lambda p: kestrin.replace_all(p, [1, 1]), IndexError, "list size is too small"),
    (lambda p: kestrin.replace_all(p, {0: 1, 2: 1}), IndexError,
     "unordered_map::at: key not found"),
    (lambda p: p.decode(lambda i: 1.5), RuntimeError, CAST_PREFIX),
    (lambda p: kestrin.replace_all(p, lambda i: 2 ** 40), RuntimeError, CAST_PREFIX),
    (lambda p: p.decode(lambda i: {}[i]), KeyError, ""),
    (lambda p: p.decode([1.5]), TypeError, ""),
    (lambda p: p.decode({-1: 1}), TypeError, ""),
    (lambda p: p.decode(3), TypeError, ""),
    (lambda p: p.decode([1], default=None), TypeError, ""),
    (lambda p: p.replace_all({0: 1}, None), TypeError, ""),
])
def test_evaluation_errors(cls, p3, call, exc, message):
    with pytest.raises(exc) as info:
        call(p3)
    assert message in str(info.value)


def test_module_replace_all_has_twelve_overloads():
    assert kestrin.replace_all.__doc__.count(". replace_all(") == 12
    assert kestrin.replace_all(IsingIntPoly((0, 1, 2)), [1, -1]) == -2
