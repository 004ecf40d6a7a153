"""Polynomial arrays: construction, conversion, geometry, indexing, assignment,
views, iteration, printing, decoding, reductions, einsum and symbol generators."""

import itertools

import numpy as np
import pytest

import kestrin
from kestrin import (BinaryIntPoly, BinaryIntPolyArray, BinaryPoly, BinaryPolyArray,
                     IsingIntPoly, IsingIntPolyArray, IsingPoly, IsingPolyArray)

KINDS = [(BinaryPoly, BinaryPolyArray), (BinaryIntPoly, BinaryIntPolyArray),
         (IsingPoly, IsingPolyArray), (IsingIntPoly, IsingIntPolyArray)]


@pytest.fixture(params=KINDS, ids=lambda k: k[1].__name__)
def kind(request):
    return request.param


def variables(array_cls, *shape):
    return kestrin.gen_symbols(array_cls.__name__, *shape)


# --------------------------------------------------------------------------
# construction and conversion of iterables
# --------------------------------------------------------------------------

def test_construction_forms(kind):
    poly, cls = kind
    zero_d = cls()
    assert (zero_d.shape, zero_d.ndim, zero_d.size, len(zero_d)) == ((), 0, 1, 0)
    for a in (cls(2, 3), cls((2, 3)), cls([[0, 0, 0], [0, 0, 0]])):
        assert a.shape == (2, 3)
        assert all(str(e) == "0" for e in a.flatten())
    assert cls((2, 0)).size == 0
    x = variables(cls, 2)
    copy = cls(x)
    copy[0] = 7
    assert str(x[0]) != "7"  # deep copy


@pytest.mark.parametrize("value, shape", [
    ([], (0,)),
    ([[], []], (2, 0)),
    ([[[1], [2]], [[3], [4]]], (2, 2, 1)),
    ([[1, 2], [3, 4], [5, 6]], (3, 2)),
])
def test_nested_list_shapes(value, shape):
    a = BinaryPolyArray(value)
    assert a.shape == shape
    leaves = []

    def walk(v):
        for item in v:
            walk(item) if isinstance(item, list) else leaves.append(item)
    walk(value)
    assert [float(e) for e in a.flatten()] == [float(v) for v in leaves]


# A ragged nesting is refused with the depth at which it is irregular, by the
# constructors and by every operand conversion (polynomial and number operands).
RAGGED = [
    ([[1, 2], [3]], "depth 1: sequences of lengths 2 and 1"),
    ([[1, 2, 3], [4], [5, 6]], "depth 1: sequences of lengths 3 and 1"),
    ([1, [2, 3]], "depth 1: a sequence beside a single value"),
    ([[1], 2], "depth 1: a sequence beside a single value"),
    ([[[1, 2]], [[3]]], "depth 2: sequences of lengths 2 and 1"),
    ([[[]], [[1]]], "depth 2: sequences of lengths 0 and 1"),
    ([[[]], [1]], "depth 2: a sequence beside a single value"),
    ([[], [1]], "depth 1: sequences of lengths 0 and 1"),
]


@pytest.mark.parametrize("value, message", RAGGED)
def test_ragged_nesting_is_refused(kind, value, message):
    poly, cls = kind
    x = variables(cls, 2)
    uses = [cls, lambda v: x + v, lambda v: v - x, lambda v: x == v, lambda v: x * v,
            lambda v: x.__setitem__(slice(None), v), lambda v: kestrin.einsum("i,i", x, v),
            lambda v: x / v]
    if cls in (BinaryIntPolyArray, IsingIntPolyArray):
        uses.append(lambda v: x // v)
    for use in uses:
        with pytest.raises(ValueError, match="ragged nested sequence at " + message):
            use(value)
    assert [str(e) for e in x] == [str(e) for e in variables(cls, 2)]


@pytest.mark.parametrize("item, text", [(True, "True"), (None, "None"), ("ab", "a"),
                                        (np.int64(3), "3")])
def test_refused_elements(item, text):
    with pytest.raises(ValueError, match="^Cannot cast an element of list to Poly: " + text + "$"):
        BinaryPolyArray([1.0, item] if not isinstance(item, str) else item)


def assign(x, v):
    x[:] = v
    return x


def add_in_place(x, v):
    x += v
    return x


def binary_only(op):
    def only(x, v):
        if not hasattr(x, "__and__"):
            pytest.skip("an operator of the Binary kinds")
        return op(x, v)
    return only


# (name, operation on a two-element array x and an operand v, whether v comes
# first): every position where an iterable becomes polynomials of x's kind.
ELEMENT_POSITIONS = [
    ("constructor", lambda x, v: type(x)(v), False),
    ("constructor nested", lambda x, v: type(x)([v]), False),
    ("add", lambda x, v: x + v, False),
    ("radd", lambda x, v: v + x, True),
    ("sub", lambda x, v: x - v, False),
    ("rsub", lambda x, v: v - x, True),
    ("mul", lambda x, v: x * v, False),
    ("iadd", add_in_place, False),
    ("eq", lambda x, v: x == v, False),
    ("ne", lambda x, v: x != v, False),
    ("and", binary_only(lambda x, v: x & v), False),
    ("or", binary_only(lambda x, v: x | v), False),
    ("xor", binary_only(lambda x, v: x ^ v), False),
    ("setitem", assign, False),
    ("einsum", lambda x, v: kestrin.einsum("i,i", x, v), False),
]
POSITION_IDS = [row[0] for row in ELEMENT_POSITIONS]


def element_outcome(op, cls, value):
    x = variables(cls, 2)
    try:
        return "taken", str(op(x, value))
    except Exception as e:  # the refusal is what is compared
        return type(e), str(e)


@pytest.mark.parametrize("name, op, first", ELEMENT_POSITIONS, ids=POSITION_IDS)
@pytest.mark.parametrize("element", [np.float32(2.5), np.float16(2.5), np.longdouble(2.5),
                                     np.int64(2), np.bool_(True), np.uint8(2)],
                         ids=lambda e: type(e).__name__)
def test_numpy_scalar_elements_are_refused(kind, name, op, first, element):
    """Only Python floats (numpy float64 is one) and ints are number elements."""
    _, cls = kind
    assert element_outcome(op, cls, [1.0, element]) == \
        (ValueError, "Cannot cast an element of list to Poly: " + str(element))


@pytest.mark.parametrize("name, op, first", ELEMENT_POSITIONS, ids=POSITION_IDS)
@pytest.mark.parametrize("dtype", [np.float16, np.longdouble, np.complex128],
                         ids=lambda d: np.dtype(d).name)
def test_arrays_of_other_dtypes_are_walked_and_refused(kind, name, op, first, dtype):
    if first:
        pytest.skip("numpy's own operator takes a numpy array on the left")
    _, cls = kind
    value = np.array([1.5, 1], dtype=dtype)
    assert element_outcome(op, cls, value) == \
        (ValueError, "Cannot cast an element of list to Poly: " + str(value[0]))


@pytest.mark.parametrize("name, op, first", ELEMENT_POSITIONS, ids=POSITION_IDS)
@pytest.mark.parametrize("value, plain", [
    ([1.0, 2], [1.0, 2]),
    ([1.0, 2.5], [1.0, 2.5]),
    ([1.0, np.float64(2.5)], [1.0, 2.5]),
    (np.array([1.5, 2], dtype=np.float32), [1.5, 2.0]),
    (np.array([1, 2], dtype=np.int64), [1, 2]),
    (np.array([True, False]), [1, 0]),
], ids=["int", "float", "float64", "float32 array", "int64 array", "bool array"])
def test_numbers_and_arrays_by_dtype_are_taken(kind, name, op, first, value, plain):
    if first and isinstance(value, np.ndarray):
        pytest.skip("numpy's own operator takes a numpy array on the left")
    if name == "constructor nested" and isinstance(value, np.ndarray):
        pytest.skip("an array inside a list is walked into its numpy scalars")
    _, cls = kind
    expected = element_outcome(op, cls, plain)
    assert expected[0] == "taken", expected
    assert element_outcome(op, cls, value) == expected


def test_scalar_operands_are_numbers(kind):
    """A number operand is taken through a float conversion, numpy floats included."""
    _, cls = kind
    x = variables(cls, 2)
    for value in (np.float32(2.5), np.float16(2.5), np.longdouble(2.5)):
        assert str(x + value) == str(x + 2.5)
        assert str(x * value) == str(x * 2.5)
        assert (x == value).tolist() == (x == 2.5).tolist()


def test_int_range_and_other_kind():
    BinaryPolyArray([2 ** 31 - 1])
    with pytest.raises(RuntimeError, match="Unable to cast"):
        BinaryPolyArray([2 ** 31])
    with pytest.raises(ValueError, match="Cannot cast an element of list to Poly: s_0"):
        BinaryPolyArray(variables(IsingPolyArray, 2))


@pytest.mark.parametrize("dtype", [np.float64, np.int64, np.float32, np.uint64, np.int8, np.int16,
                                   np.int32, np.uint8, np.uint16, np.uint32])
def test_numpy_conversion_follows_index_order(kind, dtype):
    _, cls = kind
    base = np.arange(24, dtype=dtype).reshape(2, 3, 4)
    for view in (base, base.transpose(2, 0, 1), base[:, ::-1, ::2], np.asfortranarray(base)):
        a = cls(view)
        assert a.shape == view.shape
        np.testing.assert_array_equal(a.numpy(), view.astype(np.float64))


def test_numpy_bool_float16_and_object():
    a = BinaryPolyArray(np.array([True, False]))
    assert [str(e) for e in a] == ["1", "0"]
    with pytest.raises(ValueError, match="Cannot cast an element"):
        BinaryPolyArray(np.array([1, 2], dtype=np.float16))
    x = variables(BinaryPolyArray, 4)
    obj = np.array(x.tolist(), dtype=object).reshape(2, 2)
    assert BinaryPolyArray(obj).shape == (2, 2)


def test_int_kind_truncates_floats():
    a = BinaryIntPolyArray([2.7, -2.7, 0.5])
    assert [str(e) for e in a] == ["2", "-2", "0"]
    assert [str(e) for e in BinaryIntPolyArray(np.array([2.9, -2.9]))] == ["2", "-2"]


# --------------------------------------------------------------------------
# properties, shape and layout
# --------------------------------------------------------------------------

def test_properties():
    a = BinaryPolyArray(2, 3)
    assert (a.size, a.itemsize, a.ndim, a.shape, a.strides, a.isview) == (6, 80, 2, (2, 3),
                                                                          (3, 1), False)
    assert BinaryPolyArray(2, 1, 3).strides == (3, 0, 1)
    t = a.T
    assert (t.shape, t.strides, t.isview) == ((3, 2), (1, 3), True)
    assert BinaryPolyArray((0,)).data is None
    x = variables(BinaryPolyArray, 3)
    d = x.data
    d += 5.0  # the own scalar type changes the polynomial in place
    assert str(x[0]) == "q_0 + 5"
    assert BinaryPolyArray.__array_priority__ == 10 and kestrin.BinaryPolyArrayView2.__array_priority__ == 10
    assert kestrin.MAX_VIEW_NEST_DEPTH == 3 and kestrin.newaxis is None


def test_shape_setter():
    a = variables(BinaryPolyArray, 2, 3)
    before = a[0]
    a.shape = [3, -1]
    assert (a.shape, a.strides) == ((3, 2), (2, 1))
    assert str(before) == "[q_0, q_1, q_2]"  # an older view keeps its geometry
    with pytest.raises(RuntimeError, match="Negative axis size cannot be inferred"):
        a.shape = [4]
    with pytest.raises(RuntimeError, match="Cannot reshape with incorrect number"):
        a.shape = [3]
    with pytest.raises(AttributeError):
        a.T.shape = [6]


@pytest.mark.parametrize("args, shape", [((3, 2), (3, 2)), (([3, 2],), (3, 2)), (((3, 2),), (3, 2)),
                                         ((-1,), (6,)), ((2, -1), (2, 3))])
def test_reshape(args, shape):
    a = variables(BinaryPolyArray, 2, 3)
    r = a.reshape(*args)
    assert r.shape == shape and [str(e) for e in r.flatten()] == [str(e) for e in a.flatten()]


@pytest.mark.parametrize("args, message", [((-1, 4), "Negative axis size"), ((4,), "Negative axis size"),
                                           ((3,), "Cannot reshape"), ((), "Cannot reshape"),
                                           ((-1, -1), "")])
def test_reshape_refused(args, message):
    with pytest.raises(RuntimeError, match=message):
        variables(BinaryPolyArray, 2, 3).reshape(*args)


def test_transpose_forms():
    a = variables(BinaryPolyArray, 2, 3, 4)
    for t in (a.transpose((2, 0, 1)), a.transpose(2, 0, 1)):
        assert t.shape == (4, 2, 3)
        assert str(t[3, 1, 2]) == str(a[1, 2, 3])
    b = variables(BinaryPolyArray, 2, 3)
    for perm, message in [((1,), "same size"), ((0, 2), "wrong axis"), ((-1, 0), "wrong axis"),
                          ((0, 0), "wrong axis")]:
        with pytest.raises(RuntimeError, match=message):
            b.transpose(perm)
    b.T[2, 1] = 9
    assert str(b[1, 2]) == "9"


def test_view_depths():
    a = variables(BinaryPolyArray, 2, 3)
    assert type(a.T) is kestrin.BinaryPolyArrayView1
    assert type(a.T.T) is kestrin.BinaryPolyArrayView2
    v3 = a.view().view().view()
    assert type(v3) is kestrin.BinaryPolyArrayView3
    with pytest.raises(RuntimeError, match="Nested array view too deep"):
        v3.view()
    t = v3.T
    assert type(t) is BinaryPolyArray
    t[0, 0] = 1
    assert str(a[0, 0]) == "q_0"
    with pytest.raises(RuntimeError, match="Nested array view too deep"):
        v3[0]
    assert str(v3[1, 2]) == "q_5"
    v3[0:1] = 4  # region assignment writes even though no view is returned
    assert v3.__setitem__(slice(0, 1), 4) is None
    assert str(a[0, 2]) == "4"
    with pytest.raises(TypeError, match="No constructor defined"):
        kestrin.BinaryPolyArrayView1()


def test_view_keeps_array_alive():
    t = variables(BinaryPolyArray, 2, 3).T
    w = variables(BinaryPolyArray, 3, 4)[1]
    import gc
    gc.collect()
    assert str(t) == "[[q_0, q_3],\n [q_1, q_4],\n [q_2, q_5]]"
    assert str(w[2]) == "q_6"


def test_copy_diagonal_fill():
    a = variables(BinaryPolyArray, 3, 3)
    c = a.T.copy()
    assert (c.isview, c.strides) == (False, (3, 1))
    a[0, 1] = 0
    assert str(c[1, 0]) == "q_1"
    b = variables(BinaryPolyArray, 3, 3)
    assert [str(e) for e in b.diagonal()] == ["q_0", "q_4", "q_8"]
    assert [str(e) for e in b.diagonal(1)] == ["q_1", "q_5"]
    assert [str(e) for e in b.diagonal(-1)] == ["q_3", "q_7"]
    assert variables(BinaryPolyArray, 2, 3, 3).diagonal(0, 1, 2).shape == (2, 3)
    with pytest.raises(ValueError):
        variables(BinaryPolyArray, 3).diagonal()
    b[0].fill(1)
    assert [str(e) for e in b.flatten()][:4] == ["1", "1", "1", "q_3"]
    i = BinaryIntPolyArray(3)
    for value, text in [(2.9, "2"), (-2.9, "-2"), (0.5, "0")]:
        i.fill(value)
        assert str(i[0]) == text
    d = BinaryPolyArray(2)
    d.fill(1e-11)
    assert str(d[0]) == "0"


def test_roll():
    e = variables(BinaryPolyArray, 5)
    texts = lambda a: [str(x) for x in a.flatten()]
    assert texts(e.roll(2)) == ["q_3", "q_4", "q_0", "q_1", "q_2"]
    assert texts(e.roll(-1)) == texts(e.roll(4))
    assert texts(e.roll(7)) == texts(e.roll(2))
    m = variables(BinaryPolyArray, 2, 3)
    assert texts(m.roll(1)) == ["q_5", "q_0", "q_1", "q_2", "q_3", "q_4"]
    assert texts(m.roll(1, axis=0)) == ["q_3", "q_4", "q_5", "q_0", "q_1", "q_2"]
    assert texts(m.roll(1, axis=-1)) == texts(m.roll(4, 1)) == ["q_2", "q_0", "q_1", "q_5",
                                                                "q_3", "q_4"]
    for axis in (2, -3):
        with pytest.raises(RuntimeError, match="axis is no within shape dimension."):
            m.roll(1, axis)
    assert BinaryPolyArray((0, 2)).roll(1).shape == (0, 2)


# --------------------------------------------------------------------------
# sums and reductions
# --------------------------------------------------------------------------

def test_axis_sums_match_numpy():
    a = variables(BinaryPolyArray, 2, 3, 4)
    values = np.arange(1, 25).reshape(2, 3, 4)
    sol = {i: int(v) for i, v in enumerate(values.flatten())}
    for axis in (0, 1, 2, -1, (0, 2), (1, 2), (-3, -1)):
        r = a.sum(axis)
        np.testing.assert_array_equal(r.decode(sol), values.sum(axis=axis))
    assert a.sum((0, 1, 2)) == a.sum()
    assert isinstance(variables(BinaryPolyArray, 3).sum(0), BinaryPoly)
    assert a.sum(()).shape == (2, 3, 4)
    for axis, message in [((1, 0), "sorted"), ((0, 0), "duplicates"), ((1, -2), "duplicates"),
                          (3, "Axis 3 out of bounds"), ((-4, 0), "sorted")]:
        with pytest.raises(RuntimeError, match=message):
            a.sum(axis)
    with pytest.raises(TypeError):
        a.sum(axis=[0])
    assert BinaryPolyArray((0, 3)).sum(0).shape == (3,)
    assert a.T.sum(0).isview is False


def test_reductions(kind):
    poly, cls = kind
    x = variables(cls, 3)
    xs = list(x)
    assert kestrin.sum_poly(x) == xs[0] + xs[1] + xs[2] == kestrin.sum_poly(xs)
    pairs = xs[0] * xs[1] + xs[0] * xs[2] + xs[1] * xs[2]
    assert kestrin.pair_sum(x) == pairs == kestrin.pair_sum(xs) == kestrin.pair_sum(x.T)
    assert kestrin.product(x) == xs[0] * xs[1] * xs[2]
    if poly in (BinaryPoly, BinaryIntPoly):
        assert kestrin.union(x[:2]) == xs[0] + xs[1] - xs[0] * xs[1]
        assert kestrin.symmetric_difference(xs[:2]) == xs[0] + xs[1] - 2 * xs[0] * xs[1]
        assert kestrin.intersection(x) == kestrin.product(x)
    else:
        with pytest.raises(TypeError):
            kestrin.union(x)
    assert kestrin.product(cls((0,))) == 1


def test_list_reductions_need_one_kind():
    assert kestrin.sum_poly([]) == 0 and isinstance(kestrin.sum_poly([]), BinaryPoly)
    with pytest.raises(TypeError):
        kestrin.sum_poly([BinaryPoly(1), BinaryIntPoly(1)])


# --------------------------------------------------------------------------
# list and numpy conversion
# --------------------------------------------------------------------------

def test_tolist_and_numpy(kind):
    poly, cls = kind
    a = variables(cls, 2, 3)
    lst = a.tolist()
    assert [[str(e) for e in row] for row in lst] == [[str(e) for e in row] for row in a]
    lst[0][0] += 1
    assert str(a[0, 0]).endswith("_0")
    assert cls((2, 0)).tolist() == [] and cls((0, 3)).tolist() == []
    # Without axes the list form is the element itself, as in numpy.
    for zero_d in (cls([poly(5)]).reshape(()), cls([poly(5)]).reshape(()).view()):
        element = zero_d.tolist()
        assert type(element) is poly and element == poly(5)
        element += 1
        assert zero_d.tolist() == poly(5)
    c = cls([[0, 1.5], [3, 0]])
    n = c.numpy()
    assert n.dtype == (np.int32 if "Int" in cls.__name__ else np.float64)
    np.testing.assert_array_equal(c.T.numpy(), n.T)
    with pytest.raises(RuntimeError):
        a.numpy()


# --------------------------------------------------------------------------
# indexing
# --------------------------------------------------------------------------

def test_index_errors():
    a = variables(BinaryPolyArray, 5)
    assert str(a[-1]) == "q_4"
    for key in (-6, 5, (-6,)):
        with pytest.raises(IndexError, match="is out of bounds for axis 0 with size 5"):
            a[key]
    with pytest.raises(IndexError, match="^IndexError: too many indices for array: array is 1-dimensional, but 2 were indexed$"):
        a.__getitem__(0, 0)
    with pytest.raises(IndexError, match="^too many indices for array: array is 1-dimensional, but 2 were indexed$"):
        a[0, 0]
    with pytest.raises(ValueError, match="slice step cannot be zero"):
        a[::0]
    with pytest.raises(ValueError, match="Invalid index/slice"):
        a[2 ** 40:]
    with pytest.raises(IndexError, match="single ellipsis"):
        a[..., ...]
    with pytest.raises(TypeError):
        a[1.0]
    z = BinaryPolyArray()
    with pytest.raises(IndexError, match="0-dimensional, but 1 were indexed"):
        z[:]
    assert str(z[()]) == "0"


def test_index_results():
    a = variables(BinaryPolyArray, 3, 4)
    assert type(a[1]) is kestrin.BinaryPolyArrayView1 and a[1].shape == (4,)
    assert str(a[1, 2]) == str(a.__getitem__(1, 2)) == "q_6"
    assert a[()].shape == (3, 4)
    assert a[None, 0].shape == (1, 4)
    assert a[..., 0].shape == (3,)
    with pytest.raises(TypeError):
        a[None]
    with pytest.raises(ValueError, match="Invalid index/slice"):
        a[0, 1.0]
    e = a[0, 0]
    e += 1
    assert str(a[0, 0]) == "q_0"


@pytest.mark.parametrize("key", [slice(None, None, -1), slice(3, 1), slice(1, 3, -1),
                                 slice(-10, 2), slice(1, 100), slice(-2, None, -2),
                                 slice(4, 0, -3), slice(None, -1, 2)])
def test_slices_match_python(key):
    a = variables(BinaryPolyArray, 5)
    assert [str(e) for e in a[key]] == [f"q_{i}" for i in range(5)[key]]


# --------------------------------------------------------------------------
# item assignment
# --------------------------------------------------------------------------

def test_setitem_values():
    a = variables(BinaryPolyArray, 3, 4)
    p = BinaryPoly((7, 1.0))
    r = a.__setitem__(0, p)
    assert type(r) is kestrin.BinaryPolyArrayView1 and r.shape == (4,)
    assert all(str(e) == "q_7" for e in a[0])
    assert a.__setitem__((1, 1), 3) == 3
    a[1:1] = p
    a[2] = [10, 11, 12, 13]
    assert [str(e) for e in a[2]] == ["10", "11", "12", "13"]
    i = BinaryIntPolyArray(3)
    i[0], i[1], i[2] = 2.7, -2.7, False
    assert [str(e) for e in i] == ["2", "-2", "0"]
    a[True] = 5
    assert str(a[1, 3]) == "5"
    with pytest.raises(ValueError, match="Invalid index/slice"):
        a[1.0] = p


def test_setitem_broadcast():
    for make in (lambda v: BinaryPolyArray(v), lambda v: BinaryPolyArray(v).view(),
                 lambda v: BinaryPolyArray(v).view().view(),
                 lambda v: BinaryPolyArray(v).view().view().view(), lambda v: v):
        a = BinaryPolyArray(2, 3)
        a[:] = make([1, 2, 3])
        assert a.numpy().tolist() == [[1, 2, 3], [1, 2, 3]]
        a[:] = make([[4], [5]])
        assert a.numpy().tolist() == [[4, 4, 4], [5, 5, 5]]
    a = BinaryPolyArray(4)
    a[:] = BinaryPolyArray(np.ones((1, 1, 1)))
    with pytest.raises(RuntimeError, match="Broadcast shape has fewer elements"):
        BinaryPolyArray(3)[:] = [[1, 2, 3]]
    b = BinaryPolyArray([1, 2, 3])
    for target, value in [(slice(0, 1), [1, 2, 3]), (slice(0, 2), [1, 2, 3]),
                          (slice(None), BinaryPolyArray((0,)))]:
        with pytest.raises(RuntimeError, match="Incompatible dimension of arrays"):
            b[target] = value
    assert b.numpy().tolist() == [1, 2, 3]
    b[0:1] = BinaryPolyArray((0,))  # a length 0 against 1 writes nothing


def test_setitem_key_length_and_overlap():
    a = variables(BinaryPolyArray, 3)
    with pytest.raises(IndexError, match="exceeds the dimension"):
        a[None, 0:2] = BinaryPolyArray([1, 2])
    a[None, 0:2] = BinaryPoly(1)
    z = BinaryPolyArray()
    with pytest.raises(IndexError, match="exceeds the dimension"):
        z[...] = BinaryPolyArray([1])
    z[...] = BinaryPoly(4)
    assert str(z[()]) == "4"
    c = variables(BinaryPolyArray, 3)
    c[1:] = c[:-1]
    assert [str(e) for e in c] == ["q_0", "q_0", "q_1"]
    d = variables(BinaryPolyArray, 3)
    d[:] = d[0:1]
    assert [str(e) for e in d] == ["q_0"] * 3
    with pytest.raises(ValueError, match="Cannot cast an element"):
        d[0] = variables(IsingPolyArray, 1)


# --------------------------------------------------------------------------
# iteration and printing
# --------------------------------------------------------------------------

def test_iteration():
    x = variables(BinaryPolyArray, 3)
    for e in x:
        e += 1.0  # elements are handed out in place
    assert str(x[2]) == "q_2 + 1"
    z = BinaryPolyArray()
    assert len(z) == 0 and len(list(z)) == 1
    m = variables(BinaryPolyArray, 2, 4)
    rows = list(m)
    assert [type(r) for r in rows] == [kestrin.BinaryPolyArrayView1] * 2
    rows[1][0] = 9
    assert str(m[1, 0]) == "9"
    sub = list(m[:, 1:3])
    assert [[str(e) for e in r] for r in sub] == [["q_1", "q_2"], ["q_5", "q_6"]]
    assert [str(e) for e in m[0, ::2]] == ["q_0", "q_2"]
    assert list(BinaryPolyArray((0, 3))) == [] and len(list(BinaryPolyArray((3, 0)))) == 3
    it = iter(variables(BinaryPolyArray, 1))
    next(it)
    for _ in range(2):
        with pytest.raises(StopIteration):
            next(it)


def test_printing():
    assert str(BinaryPolyArray((2, 0))) == "[]"
    assert str(variables(BinaryPolyArray, 1, 1)) == "[[q_0]]"
    assert str(BinaryPolyArray([BinaryPoly((0, 1.0)), BinaryPoly((1, 2.0))])) == "[  q_0, 2 q_1]"
    assert str(variables(BinaryPolyArray, 2, 2, 1)) == "[[[q_0],\n  [q_1]],\n [[q_2],\n  [q_3]]]"
    twenty = str(variables(BinaryPolyArray, 20))
    assert twenty.split("\n")[1] == " q_12, q_13, q_14, q_15, q_16, q_17, q_18, q_19]"
    assert str(variables(BinaryPolyArray, 1001)) == \
        "[   q_0,    q_1,    q_2, ...,  q_998,  q_999, q_1000]"
    big = str(variables(BinaryPolyArray, 40, 40)).split("\n")
    assert len(big) == 7 and big[3] == " ..., "
    v = variables(BinaryPolyArray, 2, 3)
    assert repr(v.T) == str(v.T) == "[[q_0, q_3],\n [q_1, q_4],\n [q_2, q_5]]"


# --------------------------------------------------------------------------
# decoding
# --------------------------------------------------------------------------

def brute_value(p, value):
    """Sum over terms of coefficient times the product of the variables' values."""
    total = 0
    for indices, c in p.asdict().items():
        prod = 1
        for i in indices:
            prod *= value(i)
        total += c * prod
    return total


def test_decode_matches_evaluation(kind):
    poly, cls = kind
    x = variables(cls, 4)
    e = cls([x[0] * x[1] + 3 * x[2], x[3] * 2 - 1, x[0] * 0, x[1] * x[2] * x[3]])
    solution = {0: 1, 2: -1, 3: 2}
    values = [solution.get(i, 5) for i in range(4)]
    got = e.decode(solution, 5)
    expected = [brute_value(v, lambda i: values[i]) for v in e]
    np.testing.assert_array_equal(got, expected)
    assert got.dtype == (np.int32 if "Int" in cls.__name__ else np.float64)
    np.testing.assert_array_equal(e.decode([1, 0], 7),
                                  [brute_value(v, lambda i: [1, 0, 7, 7][i]) for v in e])
    np.testing.assert_array_equal(kestrin.decode_solution(e.T, solution, 5), got)
    replaced = e.decode({0: 1, 2: 0}, None)
    assert type(replaced) is cls
    assert [str(v) for v in replaced] == [str(v.replace({0: 1, 2: 0})) for v in e]
    with pytest.raises(TypeError):
        e.decode([1, 0], None)
    assert e.decode({}).shape == (4,) and cls().decode({}).shape == ()


def test_decode_is_exact_beyond_32_bits(kind):
    # Values and coefficients whose products and sums leave the 32-bit range
    # (they used to wrap): the polynomial's own decode, the array's decode and
    # decode_solution agree with exact arithmetic.
    poly, cls = kind
    is_int = "Int" in cls.__name__
    x = variables(cls, 4)
    big = {0: 2**16, 1: 2**16, 2: 2**31 - 1, 3: 2**31 - 1}
    value = {0: 2**16, 1: 2**16, 2: 2**31 - 1, 3: 2**31 - 1}.get
    cases = [
        (x[0] * x[1], 2**32),
        (x[0] * x[1] * x[2], 2**32 * (2**31 - 1)),  # just below 2**63
        (2**30 * x[0] + 3, 2**46 + 3),               # int coefficient times a value
        (x[2] + x[3], 2**32 - 2),                    # a sum of terms
        (x[0] * x[1] - x[2] - 1, 2**32 - 2**31),
    ]
    for p, exact in cases:
        got = p.decode(big)
        assert got == exact and type(got) is (int if is_int else float)
        assert p.decode([value(i) for i in range(4)]) == exact
        assert p.decode(lambda i: value(i)) == exact
        assert kestrin.decode_solution([[p]], big) == [[exact]]
        if is_int:
            with pytest.raises(OverflowError):
                cls([p]).decode(big)
        else:
            assert cls([p]).decode(big).tolist() == [float(exact)]
            assert kestrin.decode_solution(cls([p]).T, big).tolist() == [float(exact)]
    within = cls([x[0] * x[1] - 2**16 * x[0], x[2] - x[3] - 5])
    expected = [0, -5]
    np.testing.assert_array_equal(within.decode(big), expected)
    np.testing.assert_array_equal(kestrin.decode_solution(within, big), expected)
    # Beyond 64 bits: an int polynomial has no value; a double one continues in
    # double and fails only when the value overflows a double.
    beyond = x[0] * x[1] * x[2] * x[3]
    if is_int:
        with pytest.raises(OverflowError):
            beyond.decode(big)
    else:
        assert beyond.decode(big) == pytest.approx(2.0**32 * (2**31 - 1) ** 2, rel=1e-15)
        with pytest.raises(OverflowError):
            (1e300 * beyond).decode(big)
        with pytest.raises(OverflowError):
            cls([1e300 * beyond]).decode(big)


@pytest.mark.parametrize("args, expected", [
    (({},), []), (({2: 0},), [1, 1, 0]), (({2: 0}, 5), [5, 5, 0]),
    (({0: 0, 3: 1}, (2, 2)), [[0, 1], [1, 1]]), (({0: 0, 5: 0}, (2, 2)), [[0, 1], [1, 1]]),
    (({}, (2, 3), 0), [[0] * 3] * 2), (({0: 7}, ()), 7), (({1: -5},), [1, -5]),
])
def test_decode_solution(args, expected):
    r = kestrin.decode_solution(*args)
    assert r.dtype == np.int32 and r.tolist() == expected


def test_decode_solution_lists():
    x = variables(BinaryPolyArray, 2)
    p, q = x[0], x[1]
    three = 3
    r = kestrin.decode_solution([p, [q, three]], {0: 1})
    assert r[0] == p.replace_all({0: 1}, 1) and r[1][0] == q.replace_all({0: 1}, 1)
    assert r[1][1] is three
    assert kestrin.decode_solution([p], {0: 1}, None)[0] == p.replace({0: 1})
    for args in (((p,), {0: 1}), ({0: 1}, [2, 2]), ({-1: 1},)):
        with pytest.raises(TypeError):
            kestrin.decode_solution(*args)


# --------------------------------------------------------------------------
# einsum
# --------------------------------------------------------------------------

def test_einsum_matches_numpy():
    rng = np.random.default_rng(1)
    A = rng.integers(-3, 4, (2, 3))
    B = rng.integers(-3, 4, (3, 4))
    S = rng.integers(-3, 4, (3, 3))
    a, b, s = BinaryIntPolyArray(A), BinaryIntPolyArray(B), BinaryIntPolyArray(S)
    cases = [("ij,jk->ik", (a, b), (A, B)), ("ij->ji", (a,), (A,)), ("ii->i", (s,), (S,)),
             ("i,j->ij", (a[0], b[0]), (A[0], B[0])), ("i,i->i", (a[0], a[1]), (A[0], A[1])),
             ("ij,jk", (a, b), (A, B)), ("ii", (s,), (S,)), ("ij->", (a,), (A,))]
    for subscripts, ops, arrays in cases:
        want = np.einsum(subscripts if "->" in subscripts else subscripts + "->", *arrays)
        got = kestrin.einsum(subscripts, *ops)
        if np.ndim(want) == 0:
            assert isinstance(got, BinaryIntPoly) and got == int(want)
        else:
            np.testing.assert_array_equal(got.numpy(), want)
        assert str(kestrin.sum_poly(subscripts, *ops)) == str(got)


# einsum over elements of several terms, against the products and sums of the
# elements written out with polynomial arithmetic. The running product used to
# drop the coefficient gathered from one-term factors and numbers when a factor
# of several terms turned it into a polynomial.

def einsum_by_hand(subscripts, operands, poly):
    """The result's shape and {index: element}: for every output index, the sum
    over the summed letters' indices of the product of the operands' elements.
    Without "->" there are no output letters: everything is summed."""
    inputs, _, output = subscripts.partition("->")
    groups = inputs.split(",")
    letters = "".join(groups)
    length = {c: n for group, op in zip(groups, operands) for c, n in zip(group, op.shape)}
    summed = sorted(set(letters) - set(output))
    number = float if poly in (BinaryPoly, IsingPoly) else int
    want = {}
    for out in itertools.product(*(range(length[c]) for c in output)):
        total = poly(0)
        for rest in itertools.product(*(range(length[c]) for c in summed)):
            at = dict(zip(output, out)) | dict(zip(summed, rest))
            product = poly(1)
            for group, op in zip(groups, operands):
                e = op[tuple(at[c] for c in group)]
                product = product * (poly(number(e)) if isinstance(op, np.ndarray) else e)
            total = total + product
        want[out] = total
    return tuple(length[c] for c in output), want


# Monomials of at most two of four variables; the coefficients drawn are other than 1.
MONOMIALS = [m for k in range(3) for m in itertools.combinations(range(4), k)]


def random_operand(rng, kind, shape, x, what):
    """`what`: "s" elements of one term, "m" of two or three, "p" a mix of those
    and zeros, "n" a numpy array of numbers (zeros among them)."""
    poly, cls = kind
    exact = poly in (BinaryIntPoly, IsingIntPoly)
    coefs = [-3, -2, -1, 2, 3] if exact else [-3, -2, -1.5, -1, 0.5, 2, 3]
    if what == "n":
        values = [-2, -1, 0, 2, 3] if exact else [-2, -1, -0.5, 0, 1.5, 2, 3]
        return rng.choice(values, shape)
    a = cls(shape)
    for index in itertools.product(*map(range, shape)):
        terms = {"s": 1, "m": rng.integers(2, 4), "p": rng.integers(0, 4)}[what]
        e = poly(0)
        for t in rng.choice(len(MONOMIALS), terms, replace=False):
            term = poly(coefs[rng.integers(len(coefs))])
            for v in MONOMIALS[t]:
                term = term * x[v]
            e = e + term
        a[index] = e
    return a


@pytest.mark.parametrize("subscripts, order", [
    ("i,i->", "sm"), ("i,i->", "nm"), ("i,i", "mn"), ("i,i->i", "mm"), ("ij,jk->ik", "pm"),
    ("ij,jk", "mp"), ("ij,kj", "sn"), ("ba,a", "mn"), ("i,ij,j->", "nmn"), ("i,ij,j->i", "smn"),
    ("ij,jk,kl->li", "npm"), ("ij,jk,ki", "mnp"), ("i,j,k->kji", "nms"), ("ij,ij,ij->", "pnm"),
    ("ii->i", "m"), ("ii", "p"), ("ij->ji", "m"),
])
def test_einsum_of_multi_term_elements_matches_the_products_written_out(kind, subscripts, order):
    poly, cls = kind
    rng = np.random.default_rng(5)
    x = variables(cls, 4)
    groups = subscripts.partition("->")[0].split(",")
    for _ in range(4):
        length = {c: int(rng.integers(1, 4)) for c in sorted(set("".join(groups)))}
        operands = [random_operand(rng, kind, tuple(length[c] for c in group), x, what)
                    for group, what in zip(groups, order)]
        shape, want = einsum_by_hand(subscripts, operands, poly)
        got = kestrin.einsum(subscripts, *operands)
        if shape:
            assert type(got) is cls and got.shape == shape
            got = {index: got[index] for index in want}
        else:
            assert type(got) is poly
            got = {(): got}
        assert {i: p.asdict() for i, p in got.items()} == {i: p.asdict() for i, p in want.items()}


def einsum_outcome(f):
    try:
        r = f()
    except Exception as e:  # noqa: BLE001 - the comparison is the point
        return ("error", type(e), str(e))
    items = [r] if not hasattr(r, "shape") else list(r.flatten()) if r.ndim else [r]
    return (type(r), [(list(p.asdict().items()), p.symbol) for p in items])


# numpy operands of several dtypes and memory orders, values that pass the zero
# test, truncate for the int kinds, or cannot convert.
NUMBERS = [
    np.array([[0.5, 0.0, -2.0], [1e-11, 3.0, 2.7]]),
    np.array([[1, 0, -2], [4, 3, 2]], dtype=np.int64),
    np.array([[1, 0, 2], [4, 3, 2]], dtype=np.uint8),
    np.array([[True, False, True], [False, True, True]]),
    np.array([[0.5, 0.0, -2.0], [1.5, 3.0, 2.0]], dtype=np.float32),
    np.asfortranarray(np.array([[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]])),
    np.arange(12.0).reshape(3, 4)[::2, 1::1][:, :3],
    np.array([[1.0, np.nan, 2.0], [1.0, 1.0, 1.0]]),
    np.array([[1, 2, 3], [4, 5, 6]], dtype=object),
]


@pytest.mark.parametrize("w", NUMBERS, ids=range(len(NUMBERS)))
@pytest.mark.parametrize("subscripts, order", [
    ("i,ij,j->", "xwy"), ("ij,i->j", "wx"), ("i,ij->ij", "xw"), ("ij,->ij", "wx"),
    ("ij,ij->i", "zw"), ("i,ij,j->", "xwz"), ("ij,ij->", "wz"),
])
def test_einsum_reads_numpy_operands_as_their_constant_arrays(kind, w, subscripts, order):
    poly, cls = kind
    x, y = variables(cls, 2), variables(cls, 3)
    z = variables(cls, 2, 3)
    z = z * z + 1 if "z" in order else z   # several terms per element
    z[0, 1] = 2 * z[0, 1] - z[1, 0]
    ops = {"x": x, "y": y, "z": z}
    direct = [w if c == "w" else ops[c] for c in order]
    got = einsum_outcome(lambda: kestrin.einsum(subscripts, *direct))
    want = einsum_outcome(lambda: kestrin.einsum(subscripts, *[
        cls(w) if c == "w" else ops[c] for c in order]))
    assert repr(got) == repr(want)


# Zero-dimensional numpy arrays are numbers: refused as operands, where an
# operand that cannot be walked is, whether or not the subscripts would fit.
ZERO_DIMENSIONAL = [np.array(2.0), np.array(2), np.array(True), np.array(2.5, dtype=np.float32),
                    np.array(3, dtype=np.uint8), np.array(1.0, dtype=object)]


@pytest.mark.parametrize("w", ZERO_DIMENSIONAL, ids=lambda w: w.dtype.name)
@pytest.mark.parametrize("subscripts, order", [
    ("i,", "xw"), (",i", "wx"), ("i,j", "xw"), ("i,->i", "xw"), ("i,,i->", "xwx"), (",,i", "wwx"),
])
def test_einsum_refuses_zero_dimensional_numpy_operands(kind, w, subscripts, order):
    poly, cls = kind
    x = variables(cls, 2)
    operands = [w if c == "w" else x for c in order]
    with pytest.raises(ValueError, match="^operand is not iterable object$"):
        kestrin.einsum(subscripts, *operands)


def test_einsum_converts_operands_in_argument_order():
    x, s = variables(BinaryPolyArray, 2), variables(IsingPolyArray, 2)
    with pytest.raises(ValueError, match="operand is not iterable object"):
        kestrin.einsum(",i,i", np.array(2.0), s, x)
    with pytest.raises(ValueError, match="Cannot cast an element of list to Poly: s_0"):
        kestrin.einsum("i,,i", s, np.array(2.0), x)


@pytest.mark.parametrize("subscripts, shapes, message", [
    ("i->ii", [(2,)], "output subscript 'i' multiple times"),
    ("ab->bab", [(2, 2)], "output subscript 'b' multiple times"),
    ("i,i->i", [(3,), (1,)], "could not be broadcast"),
    ("i", [(0,)], "could not be broadcast"),
    ("i,j->i", [(2,)], "fewer operands"),
    ("ij->i", [(2, 2), (2, 2)], "more operands"),
    ("ijk->i", [(2, 2)], "dimension of array does not match"),
])
def test_einsum_errors(subscripts, shapes, message):
    ops = [BinaryPolyArray(s) for s in shapes]
    with pytest.raises(ValueError, match=message):
        kestrin.einsum(subscripts, *ops)


def test_einsum_operands():
    x = variables(BinaryPolyArray, 2)
    assert kestrin.einsum("i,", x) == kestrin.einsum("i", x)
    assert kestrin.einsum("i->j", x).shape == (0,)
    np.testing.assert_array_equal(
        kestrin.einsum("ij,j->i", np.ones((2, 2)), BinaryPolyArray([1, 2])).numpy(), [3, 3])
    with pytest.raises(RuntimeError, match="Maybe numpy einsum"):
        kestrin.einsum("i,i", np.ones(2), np.ones(2))
    with pytest.raises(ValueError, match="operand is not iterable object"):
        kestrin.einsum("i,i", x, x[0])
    with pytest.raises(ValueError, match="Cannot cast an element of list to Poly: s_0"):
        kestrin.einsum("i,i", variables(IsingPolyArray, 2), x)
    with pytest.raises(TypeError):
        kestrin.einsum(subscripts="i", x=x)
    m = variables(BinaryPolyArray, 2, 3)
    assert str(kestrin.einsum("ij->ij", m.T)) == str(m.T)
    assert kestrin.einsum("...", BinaryPolyArray(np.ones((2, 2, 2)))) == 2


# --------------------------------------------------------------------------
# symbol generators
# --------------------------------------------------------------------------

def test_symbol_generator():
    g = kestrin.BinarySymbolGenerator()
    assert str(g.array(2, 3)) == "[[q_0, q_1, q_2],\n [q_3, q_4, q_5]]"
    assert str(g.array((2,))) == "[q_6, q_7]"
    assert str(g.scalar()) == "q_8"
    assert str(kestrin.BinarySymbolGenerator(10).scalar()) == "q_10"
    z = g.array()
    assert z.shape == () and str(z[()]) == "q_9"
    assert g.array(0, 3).shape == (0, 3) and str(g.scalar()) == "q_10"
    s = kestrin.SymbolGenerator(IsingIntPoly, 4)
    assert type(s) is kestrin.IsingIntSymbolGenerator and str(s.scalar()) == "s_4"
    w = kestrin.SymbolGenerator("Binary", -1)
    assert str(w.scalar()) == "q_4294967295"
    with pytest.raises(OverflowError):
        w.scalar()  # numbering ends at the last index instead of wrapping to q_0
    with pytest.raises(TypeError):
        kestrin.BinarySymbolGenerator(-1)
    with pytest.raises(RuntimeError, match="invalid polynomial type"):
        kestrin.SymbolGenerator("Spin")


def test_gen_symbols():
    assert str(kestrin.gen_symbols("Binary", 3)) == str(kestrin.gen_symbols(BinaryPoly, 3)) == \
        "[q_0, q_1, q_2]"
    assert type(kestrin.gen_symbols(IsingPoly, 2)) is IsingPolyArray
    assert type(kestrin.gen_symbols("BinaryIntPolyArray", 2)) is BinaryIntPolyArray
    assert str(kestrin.gen_symbols(BinaryPoly, 1, (2,))) == "[q_1, q_2]"
    for args, exc, message in [((BinaryPoly, 0, (2,)), ValueError, "start index must be positive"),
                               (("Foo", 0, ()), ValueError, "no shape is given"),
                               (("Bin", 2), ValueError, "Invalid PolyType name: Bin"),
                               (("binary", 2), ValueError, "Invalid PolyType name: binary"),
                               ((BinaryPoly,), ValueError, "no argument"),
                               ((BinaryPoly, (2, 3)), RuntimeError, "Unable to cast"),
                               ((BinaryPoly, -1), RuntimeError, "Unable to cast")]:
        with pytest.raises(exc, match=message):
            kestrin.gen_symbols(*args)


# --------------------------------------------------------------------------
# polynomials leave arrays to the array's operators
# --------------------------------------------------------------------------

def test_poly_declines_array_operands():
    p = BinaryPoly((0, 1.0))
    a = variables(BinaryPolyArray, 2)
    assert p.__add__(a) is NotImplemented and p.__rsub__(a) is NotImplemented


# --------------------------------------------------------------------------
# constraint functions over arrays
# --------------------------------------------------------------------------

@pytest.mark.skipif(not hasattr(kestrin, "BinaryConstraint"), reason="constraint classes absent")
def test_constraint_functions_take_the_sum_of_the_elements():
    x = variables(BinaryPolyArray, 2, 2)
    total = kestrin.sum_poly(x)
    c = kestrin.constraint
    pairs = [(c.penalty(x), c.penalty(total)), (c.penalty(x.T, "t"), c.penalty(total, "t")),
             (c.equal_to(x, 1), c.equal_to(total, 1)), (c.one_hot(x[0]), c.one_hot(x[0].sum())),
             (c.penalty(x, le=2.0), c.penalty(total, None, 2.0, None, None, None, ""))]
    for from_array, from_poly in pairs:
        assert type(from_array) is type(from_poly) is kestrin.BinaryConstraint
        assert str(from_array) == str(from_poly)
