import itertools
import pydoc

import numpy as np
import pytest

import kestrin

CLASSES = [kestrin.BinaryMatrix, kestrin.BinaryIntMatrix, kestrin.IsingMatrix, kestrin.IsingIntMatrix]
DOUBLE = {kestrin.BinaryMatrix: True, kestrin.BinaryIntMatrix: False,
          kestrin.IsingMatrix: True, kestrin.IsingIntMatrix: False}
ISING = {kestrin.BinaryMatrix: False, kestrin.BinaryIntMatrix: False,
         kestrin.IsingMatrix: True, kestrin.IsingIntMatrix: True}
TWIN = {kestrin.BinaryMatrix: kestrin.BinaryIntMatrix, kestrin.BinaryIntMatrix: kestrin.BinaryMatrix,
        kestrin.IsingMatrix: kestrin.IsingIntMatrix, kestrin.IsingIntMatrix: kestrin.IsingMatrix}
REAL = {kestrin.BinaryMatrix: kestrin.BinaryMatrix, kestrin.BinaryIntMatrix: kestrin.BinaryMatrix,
        kestrin.IsingMatrix: kestrin.IsingMatrix, kestrin.IsingIntMatrix: kestrin.IsingMatrix}
DTYPES = [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16, np.uint32, np.uint64,
          np.float32, np.float64]

needs_poly = pytest.mark.skipif(not hasattr(kestrin, "BinaryPoly"),
                                reason="the polynomial classes are not in this build")


def energy(cls, upper, x):
    """Independent oracle: QUBO x^T U x; Ising couplings plus the diagonal as fields."""
    u = np.triu(np.asarray(upper, dtype=float))
    x = np.asarray(x, dtype=float)
    if ISING[cls]:
        d = np.diag(u)
        return x @ (u - np.diag(d)) @ x + d @ x
    return x @ u @ x


def assignments(cls, n):
    values = (-1, 1) if ISING[cls] else (0, 1)
    return [list(v) for v in itertools.product(values, repeat=n)]


def make(cls, upper):
    """A matrix holding the upper triangle of `upper`, set cell by cell."""
    n = len(upper)
    m = cls(n)
    for i in range(n):
        for j in range(i, n):
            m[i, j] = upper[i][j] if DOUBLE[cls] else int(upper[i][j])
    return m


UPPER = [[1, 2, 3], [0, 4, 5], [0, 0, 6]]


# --------------------------------------------------------------------------
# Construction
# --------------------------------------------------------------------------

LAYOUTS = [
    # (label, arguments, expected upper triangle)
    ("size", (3,), np.zeros((3, 3))),
    ("size keyword", None, np.zeros((2, 2))),
    ("flat packed floats", (3, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]), UPPER),
    ("flat square floats", (3, [1.0, 2.0, 3.0, 9.0, 4.0, 5.0, 9.0, 9.0, 6.0]), UPPER),
    ("flat packed ints", (3, [1, 2, 3, 4, 5, 6]), UPPER),
    ("flat mixed", (3, [1, 2.0, 3, 4, 5.0, 6]), UPPER),
    ("flat tuple", (3, (1, 2, 3, 4, 5, 6)), UPPER),
    ("nested square floats", ([[1.0, 2.0, 3.0], [9.0, 4.0, 5.0], [9.0, 9.0, 6.0]],), UPPER),
    ("nested packed floats", ([[1.0, 2.0, 3.0], [4.0, 5.0], [6.0]],), UPPER),
    ("nested ints", ([[1, 2, 3], [0, 4, 5], [0, 0, 6]],), UPPER),
    ("nested tuples", (((1, 2, 3), (4, 5), (6,)),), UPPER),
    ("rows of arrays", ([np.array([1, 2, 3]), np.array([4, 5]), np.array([6])],), UPPER),
    ("fortran order", (np.asfortranarray(np.array(UPPER, dtype=float)),), UPPER),
    ("bool square", (np.array([[True, True], [True, False]]),), [[1, 1], [0, 0]]),
    ("float16 square", (np.array([[1.5, 2], [0, 3]], dtype=np.float16),), [[1.5, 2], [0, 3]]),
    ("size one", (1, [7.0]), [[7]]),
    ("empty list", (0, []), np.zeros((0, 0))),
    ("empty nested", ([],), np.zeros((0, 0))),
    ("square shape (0, 3)", (np.zeros((0, 3)),), np.zeros((0, 0))),
]


@pytest.mark.filterwarnings("ignore:In future:DeprecationWarning")  # numpy bools read as ints
@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("label, args, expected", LAYOUTS, ids=[c[0] for c in LAYOUTS])
def test_construction_layouts(cls, label, args, expected):
    m = cls(size=2) if args is None else cls(*args)
    expected = np.triu(np.asarray(expected, dtype=float))
    if not DOUBLE[cls]:
        expected = np.trunc(expected)
    assert m.size() == len(expected)
    np.testing.assert_array_equal(m.to_numpy(), expected)


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("dtype", DTYPES)
def test_numpy_dtypes_flat_square_and_views(cls, dtype):
    square = np.array([[1, 2, 3], [9, 4, 5], [9, 9, 6]], dtype=dtype)
    packed = np.array([1, 2, 3, 4, 5, 6], dtype=dtype)
    for m in (cls(square), cls(3, square.ravel()), cls(3, packed),
              cls(3, np.repeat(packed, 2)[::2]),       # strided view
              cls(3, packed[::-1].copy()[::-1]),        # reversed view of a reversed copy
              cls(square.tolist())):
        np.testing.assert_array_equal(m.to_numpy(), np.triu(np.array(UPPER, dtype=float)))
    assert cls(0, np.array([], dtype=dtype)).size() == 0
    reversed_view = np.array([0, 1, 2], dtype=dtype)[::-1]
    np.testing.assert_array_equal(cls(2, reversed_view).to_numpy(), [[2, 1], [0, 0]])
    # The matrix keeps no reference to the array.
    m = cls(square)
    square[0, 1] = 0
    assert m[0, 1] == 2


@pytest.mark.parametrize("cls", CLASSES)
def test_same_cells_from_every_source(cls):
    rng = np.random.default_rng(3)
    a = rng.integers(-50, 50, size=(5, 5)).astype(float)
    from_array = cls(a)
    assert from_array == cls(5, a.ravel().tolist())
    assert from_array == cls(a.tolist())
    assert from_array == cls(5, a[np.triu_indices(5)])
    assert from_array == cls(from_array)
    assert from_array == cls(TWIN[cls](a))
    assert from_array.to_numpy().tolist() == np.triu(a).tolist()


@pytest.mark.parametrize("cls", [kestrin.BinaryIntMatrix, kestrin.IsingIntMatrix])
def test_int_element_conversions(cls):
    assert cls(1, np.array([2**32 + 5], dtype=np.int64))[0, 0] == 5
    assert cls(1, np.array([2**31], dtype=np.uint32))[0, 0] == -2**31
    assert cls(np.array([[1.9, -2.9], [0.0, 3.5]]))[0, 1] == -2
    assert cls(kestrin.BinaryMatrix(1, [2.9]) if not ISING[cls] else kestrin.IsingMatrix(1, [2.9]))[0, 0] == 2
    assert cls(2, [1.9, -2.9, 3.5]).to_numpy().tolist() == [[1, -2], [0, 3]]
    # A value without an int form is refused instead of being undefined.
    with pytest.raises(ValueError):
        cls(1, np.array([np.nan]))
    with pytest.raises(ValueError):
        cls(1, np.array([1e10]))


def test_double_element_conversions():
    assert kestrin.BinaryMatrix(1, np.array([2**64 - 1], dtype=np.uint64))[0, 0] == 2.0**64
    assert kestrin.BinaryMatrix(np.array([[1.9, -2.9], [0.0, 3.5]]))[0, 1] == -2.9


CONSTRUCTION_ERRORS = [
    # (arguments, exception, message)
    ((3, [1.0, 2.0, 3.0, 4.0, 5.0]), ValueError, "matrix size is not the same"),
    ((2, [1.0, 2.0]), ValueError, "matrix size is not the same"),
    ((0, [1.0]), ValueError, "matrix size is not the same"),
    ((3, np.arange(5.0)), ValueError, "matrix size is not the same"),
    ((2, (1, 2)), ValueError, "matrix size is not the same"),
    ((np.zeros((2, 3)),), ValueError, "matrix size is not the same"),
    (([[1.0, 2.0], [3.0, 4.0, 5.0]],), ValueError, "matrix size is not the same"),
    (([[1, 2], [3, 4, 5]],), ValueError, "matrix size is not the same"),
    ((2, np.zeros((2, 2))), RuntimeError, "Number of dimensions must be one"),
    ((np.zeros(3),), RuntimeError, "Number of dimensions must be two"),
    ((np.array(1.0),), RuntimeError, "Number of dimensions must be two"),
    (([[1.0, 2.0], 5],), TypeError, "int"),
    ((2, ["a", "b", "c"]), RuntimeError, "Unable to cast"),
    # A number that no size overload takes becomes a 0-dimensional array in the
    # converting pass and reaches the square-array overloads.
    ((-1,), RuntimeError, "Number of dimensions must be two"),
    ((2.0,), RuntimeError, "Number of dimensions must be two"),
    ((-1, [1.0]), TypeError, "incompatible constructor arguments"),
    ((2.0, [1.0, 2.0, 3.0]), TypeError, "incompatible constructor arguments"),
    ((1, 2, 3), TypeError, "incompatible constructor arguments"),
]


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("args, exception, message", CONSTRUCTION_ERRORS)
def test_construction_errors(cls, args, exception, message):
    with pytest.raises(exception, match=message):
        cls(*args)


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("dtype", DTYPES)
def test_oversized_matrix_is_refused_before_the_length_is_looked_at(cls, dtype):
    with pytest.raises(MemoryError):
        cls(2**31, np.zeros(3, dtype=dtype))
    with pytest.raises(MemoryError):
        cls(2**64 - 1)


# --------------------------------------------------------------------------
# Equality
# --------------------------------------------------------------------------

EQUALITY = [
    # (right operand, equal)
    (np.array([[1, 2], [0, 3]], dtype=np.int64), True),
    (np.array([[1, 2], [0, 3]], dtype=np.float32), True),
    ([[1.0, 2.0], [0.0, 3.0]], True),
    ([[1, 2], [0, 3]], True),
    (((1, 2.0), (0, 3)), True),
    ([[1.0, 2.0], [1.0, 3.0]], False),     # non-zero below the diagonal
    ([[1.0, 2.0], [3.0]], False),          # equality accepts only full rows
    (np.zeros((3, 3)), False),             # sizes differ
    ([[1.0, 2.0], [0.0, 3.0 + 1e-11]], True),
    ([[1.0, 2.0], [0.0, 3.0 + 1e-9]], False),
    ([[1.0, 2.0], [np.nan, 3.0]], False),
    ([[1.0, np.nan], [0.0, 3.0]], False),  # NaN never compares equal
    ({1: 2}, False),                       # no overload: Python's fallback
    ("ab", False),
]


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("other, equal", EQUALITY)
def test_equality_with_rows(cls, other, equal):
    m = cls(2, [1, 2, 3])
    assert (m == other) is equal
    assert (m != other) is (not equal)


@pytest.mark.parametrize("cls", CLASSES)
def test_equality_between_matrices(cls):
    assert cls(0) == cls(0)
    assert cls(0) == []
    assert cls(0) == np.zeros((0, 0))
    assert cls(2) != cls(3)
    assert cls(2, [1, 2, 3]) == TWIN[cls](2, [1, 2, 3])
    with pytest.raises(RuntimeError, match="Number of dimensions must be two"):
        cls(2) == np.zeros(2)
    with pytest.raises(TypeError):
        hash(cls(1))


def test_equality_tolerance_and_nan():
    zero, tiny = kestrin.BinaryMatrix(1), kestrin.BinaryMatrix(1, [1e-10])
    assert zero != tiny                 # matrix to matrix: 1e-10 is a difference
    assert zero == [[1e-10]]            # rows: within 1e-10
    nan = kestrin.BinaryMatrix(1, [float("nan")])
    assert nan != nan
    assert nan != kestrin.BinaryMatrix(1)
    assert not (nan == [[float("nan")]])


# --------------------------------------------------------------------------
# Operators
# --------------------------------------------------------------------------

@pytest.mark.parametrize("cls", CLASSES)
def test_operator_results_and_classes(cls):
    a, b = cls(2, [1, 2, 3]), cls(2, [10, 20, 30])
    twin = TWIN[cls](2, [10, 20, 30])
    cases = [
        (a + b, cls, [[11, 22], [0, 33]]),
        (a - b, cls, [[-9, -18], [0, -27]]),
        (a + twin, REAL[cls], [[11, 22], [0, 33]]),
        (a - twin, REAL[cls], [[-9, -18], [0, -27]]),
        (a * 2, cls, [[2, 4], [0, 6]]),
        (2 * a, cls, [[2, 4], [0, 6]]),
        (a * 0.5, REAL[cls], [[0.5, 1], [0, 1.5]]),
        (0.5 * a, REAL[cls], [[0.5, 1], [0, 1.5]]),
        (a / 2, REAL[cls], [[0.5, 1], [0, 1.5]]),
    ]
    for result, result_class, expected in cases:
        assert type(result) is result_class
        np.testing.assert_array_equal(result.to_numpy(), expected)
    np.testing.assert_array_equal(a.to_numpy(), [[1, 2], [0, 3]])  # operands unchanged
    with np.errstate(all="ignore"):
        quotient = (cls(2, [1, -1, 0]) / 0.0).to_numpy()
    assert quotient[0, 0] == np.inf and quotient[0, 1] == -np.inf and np.isnan(quotient[1, 1])


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("operation", ["+", "-", "+=", "-="])
def test_sum_of_different_sizes_is_refused(cls, operation):
    pairs = [(cls(3), cls(2)), (cls(2), cls(3))]
    if DOUBLE[cls] or operation in "+-":
        pairs.append((cls(2), TWIN[cls](3)))
    for left, right in pairs:
        before = left.to_numpy()
        with pytest.raises(ValueError, match="matrix size is not the same"):
            if operation == "+":
                left + right
            elif operation == "-":
                left - right
            elif operation == "+=":
                left += right
            else:
                left -= right
        np.testing.assert_array_equal(left.to_numpy(), before)


@pytest.mark.parametrize("cls", CLASSES)
def test_unsupported_operands_raise_type_error(cls):
    m = cls(2)
    for operation in (lambda: m + 1, lambda: 1 + m, lambda: m * m, lambda: m - 1.0,
                      lambda: m // 2.0, lambda: 1 / m):
        with pytest.raises(TypeError):
            operation()


@pytest.mark.parametrize("cls", CLASSES)
def test_in_place_operators(cls):
    a = cls(2, [1, 2, 3])
    alias = a
    a += cls(2, [1, 1, 1])
    assert a is not alias                      # a new object holding a copy ...
    assert alias == [[2, 3], [0, 4]] and a == alias  # ... of the updated left operand
    a -= cls(2, [1, 1, 1])
    a *= 3
    assert a == [[3, 6], [0, 9]]
    if DOUBLE[cls]:
        a += TWIN[cls](2, [1, 1, 1])
        a *= 0.5
        a /= 2
        assert a == [[1.0, 1.75], [0, 2.5]]
        with pytest.raises(RuntimeError, match="not implemented"):
            a //= 2
        with pytest.raises(RuntimeError, match="not implemented"):
            a // 2
    else:
        for operation in ("a += twin", "a -= twin", "a *= 0.5", "a /= 2"):
            with pytest.raises(RuntimeError, match="not implemented"):
                exec(operation, {"a": a, "twin": TWIN[cls](2)})
        assert a == [[3, 6], [0, 9]]


@pytest.mark.parametrize("cls", [kestrin.BinaryIntMatrix, kestrin.IsingIntMatrix])
def test_int_floor_division(cls):
    m = cls(2, [-7, 7, -2**31])
    assert type(m // 2) is cls
    assert (m // 2) == [[-3, 3], [0, -2**30]]      # truncation toward zero
    assert (m // -1) == [[7, -7], [0, -2**31]]     # INT_MIN // -1 wraps, no trap
    with pytest.raises(ZeroDivisionError):
        m // 0
    with pytest.raises(ZeroDivisionError):
        m //= 0
    assert m == [[-7, 7], [0, -2**31]]
    m //= 2
    assert m == [[-3, 3], [0, -2**30]]


# --------------------------------------------------------------------------
# Element access, size, resize, text
# --------------------------------------------------------------------------

@pytest.mark.parametrize("cls", CLASSES)
def test_element_access(cls):
    m = cls(2)
    m[1, 0] = 5
    assert m[0, 1] == 5 and m[1, 0] == 5
    assert type(m[0, 1]) is (float if DOUBLE[cls] else int)
    np.testing.assert_array_equal(m.to_numpy(), [[0, 5], [0, 0]])
    errors = [
        ((2, 0), IndexError, "bad index"),
        ((0, 2), IndexError, "bad index"),
        ((2**64 - 1, 0), IndexError, "bad index"),
        ((0, 1, 2), RuntimeError, "tuple size error"),
        ((0,), RuntimeError, "tuple size error"),
        ((-1, 0), RuntimeError, ""),
        ((0.5, 0), RuntimeError, ""),
    ]
    for key, exception, message in errors:
        with pytest.raises(exception, match=message):
            m[key]
        with pytest.raises(exception, match=message):
            m[key] = 1
    with pytest.raises(TypeError):
        m[0]
    with pytest.raises(IndexError):
        cls(0)[0, 0]
    assert m == [[0, 5], [0, 0]]


@pytest.mark.parametrize("cls", CLASSES)
def test_resize_and_text(cls):
    m = cls(2, [1, 2, 3])
    assert repr(m) == str(m) == "[[1, 2],\n [0, 3]]"
    m.resize(3)
    assert str(m) == "[[1, 2, 0],\n [0, 3, 0],\n [0, 0, 0]]"
    m.resize(size=1)
    assert str(m) == "[[1]]"
    m.resize(0)
    assert str(m) == "[]" and m.size() == 0
    with pytest.raises(TypeError):
        m.resize("3")
    with pytest.raises(MemoryError):
        m.resize(2**40)
    assert m.size() == 0


def test_text_uses_default_stream_formatting():
    assert str(kestrin.BinaryMatrix(2, [0.5, 1e-7, 1234567])) == "[[0.5, 1e-07],\n [0, 1.23457e+06]]"
    assert str(kestrin.IsingIntMatrix(1, [-4])) == "[[-4]]"


# --------------------------------------------------------------------------
# Kind conversions
# --------------------------------------------------------------------------

def random_upper(cls, n, rng, integral_ising=False):
    if DOUBLE[cls]:
        return np.triu(rng.integers(-9, 10, size=(n, n)) * 0.5)
    upper = rng.integers(-9, 10, size=(n, n))
    if integral_ising:
        upper = upper * 4 - np.diag(np.diag(upper)) * 2
    return np.triu(upper)


@pytest.mark.parametrize("cls", [kestrin.BinaryMatrix, kestrin.BinaryIntMatrix])
@pytest.mark.parametrize("ascending", [True, False])
@pytest.mark.parametrize("n", [0, 1, 2, 4])
def test_qubo_to_ising_keeps_every_energy(cls, ascending, n):
    upper = random_upper(cls, n, np.random.default_rng(n), integral_ising=True)
    q = cls(upper)
    j, c = q.to_IsingMatrix(ascending=ascending)
    ising_class = kestrin.IsingMatrix if DOUBLE[cls] else kestrin.IsingIntMatrix
    assert type(j) is ising_class and type(c) is (float if DOUBLE[cls] else int)
    for s in assignments(ising_class, n):
        x = [(1 + v) // 2 if ascending else (1 - v) // 2 for v in s]
        assert energy(cls, upper, x) == pytest.approx(energy(ising_class, j.to_numpy(), s) + c)
        assert q.evaluate(x) == pytest.approx(j.evaluate(s) + c)


@pytest.mark.parametrize("cls", [kestrin.IsingMatrix, kestrin.IsingIntMatrix])
@pytest.mark.parametrize("ascending", [True, False])
@pytest.mark.parametrize("n", [0, 1, 2, 4])
def test_ising_to_qubo_keeps_every_energy(cls, ascending, n):
    upper = random_upper(cls, n, np.random.default_rng(10 + n))
    j = cls(upper)
    q, c = j.to_BinaryMatrix(ascending=ascending)
    qubo_class = kestrin.BinaryMatrix if DOUBLE[cls] else kestrin.BinaryIntMatrix
    assert type(q) is qubo_class and type(c) is (float if DOUBLE[cls] else int)
    for x in assignments(qubo_class, n):
        s = [2 * v - 1 if ascending else 1 - 2 * v for v in x]
        assert energy(cls, upper, s) == pytest.approx(energy(qubo_class, q.to_numpy(), x) + c)


def test_conversion_examples():
    m = kestrin.BinaryMatrix(3)
    m[0, 1], m[0, 2], m[1, 2] = 1, 2, 3
    assert repr(m.to_IsingMatrix()) == "([[0.75, 0.25, 0.5],\n [0, 1, 0.75],\n [0, 0, 1.25]], 1.5)"
    one = kestrin.BinaryMatrix(1, [2.0])
    assert one.to_IsingMatrix() == (kestrin.IsingMatrix(1, [1.0]), 1.0)
    assert one.to_IsingMatrix(ascending=False) == (kestrin.IsingMatrix(1, [-1.0]), 1.0)
    assert kestrin.BinaryIntMatrix(1, [2]).to_IsingMatrix() == (kestrin.IsingIntMatrix(1, [1]), 1)
    ising = kestrin.IsingIntMatrix(3, [0, 1, 2, 0, 3, 0])
    assert repr(ising.to_BinaryMatrix()) == "([[-6, 4, 8],\n [0, -8, 12],\n [0, 0, -10]], 6)"


@pytest.mark.parametrize("packed", [[0, 1, 2, 0, 3, 0], [1, 0, 0, 0, 0, 0], [-3, -5, 0, 0, 0, 0]])
def test_int_qubo_with_fractional_ising_form_is_refused(packed):
    # Truncating each quarter used to turn these into a different problem.
    with pytest.raises(ValueError, match="non-integer"):
        kestrin.BinaryIntMatrix(3, packed).to_IsingMatrix()


@pytest.mark.parametrize("cls", CLASSES)
def test_same_kind_conversion_is_a_copy(cls):
    m = cls(2, [1, 2, 3])
    same = m.to_IsingMatrix if ISING[cls] else m.to_BinaryMatrix
    for ascending in (True, False):
        copy, constant = same(ascending=ascending)
        assert type(copy) is cls and copy == m and constant == 0
        assert type(constant) is (float if DOUBLE[cls] else int)
        copy[0, 0] = 9
        assert m[0, 0] == 1


# --------------------------------------------------------------------------
# Evaluation
# --------------------------------------------------------------------------

@pytest.mark.parametrize("cls", CLASSES)
def test_evaluate_matches_the_oracle_for_every_input_form(cls):
    rng = np.random.default_rng(5)
    upper = random_upper(cls, 4, rng)
    m = cls(upper)
    for x in assignments(cls, 4):
        expected = energy(cls, upper, x)
        results = [m.evaluate(x), m.evaluate(object=tuple(x)), m.evaluate([float(v) for v in x])]
        results += [m.evaluate(np.array(x, dtype=d)) for d in DTYPES if not (min(x) < 0 and np.issubdtype(d, np.unsignedinteger))]
        for result in results:
            assert result == pytest.approx(expected)
            assert type(result) is (float if DOUBLE[cls] else int)


@pytest.mark.parametrize("cls", CLASSES)
def test_evaluate_lengths_and_views(cls):
    m = cls(3, [0, 1, 2, 0, 3, 0])
    assert m.evaluate([0, 1, 1]) == 3
    assert m.evaluate([0, 1, 1, 7]) == 3                  # extra values are ignored
    assert m.evaluate(np.array([0, 9, 1, 9, 1])[::2]) == 3  # strided view
    assert m.evaluate(np.array([1, 1, 0])[::-1]) == 3       # reversed view
    for short in ([1, 1], [], np.array([1, 1], dtype=np.uint8)):
        with pytest.raises(ValueError, match="list size is too small"):
            m.evaluate(short)
    with pytest.raises(RuntimeError, match="Number of dimensions must be one"):
        m.evaluate(np.zeros((3, 3)))
    with pytest.raises(TypeError):
        m.evaluate("abc")
    assert cls(0).evaluate([]) == 0


def test_evaluate_known_values():
    m = kestrin.BinaryMatrix(3, [0, 1, 2, 0, 3, 0])
    assert m.evaluate(np.array([1, 1, 1], dtype=np.uint8)) == 6.0
    ising = kestrin.IsingMatrix(2, [1, 3, 2])
    assert ising.evaluate([1, -1]) == -4.0
    # A list mixing ints and floats is read as floats, never cast to int8.
    assert kestrin.BinaryMatrix(2, [1, 0, 4]).evaluate([1, 0.5]) == 2.0
    assert kestrin.BinaryIntMatrix(2, [1, 0, 4]).evaluate([0.5, 1.0]) == 4


# --------------------------------------------------------------------------
# Polynomials
# --------------------------------------------------------------------------

POLY = {kestrin.BinaryMatrix: "BinaryPoly", kestrin.BinaryIntMatrix: "BinaryIntPoly",
        kestrin.IsingMatrix: "IsingPoly", kestrin.IsingIntMatrix: "IsingIntPoly"}


@needs_poly
@pytest.mark.parametrize("cls", CLASSES)
def test_to_poly_and_back(cls):
    poly_class = getattr(kestrin, POLY[cls])
    m = cls(3, [0, 1, 2, 0, 3, 4])
    p = m.to_Poly()
    assert type(p) is poly_class
    assert p == poly_class({(0, 1): 1, (0, 2): 2, (1, 2): 3, (2,): 4})
    back, constant = kestrin.convert_to_matrix(p)
    assert type(back) is cls and back == m and constant == 0
    assert cls(0).to_Poly() == poly_class()
    if DOUBLE[cls]:
        assert cls(2, [1e-11, 2, 0]).to_Poly() == poly_class({(0, 1): 2.0})


@needs_poly
@pytest.mark.parametrize("cls", CLASSES)
def test_convert_to_matrix(cls):
    poly_class = getattr(kestrin, POLY[cls])
    p = poly_class({(0, 1): 1, (0, 2): 2, (1, 2): 3, (1,): 4, (): -5})
    m, c = kestrin.convert_to_matrix(p)
    assert type(m) is cls and type(c) is (float if DOUBLE[cls] else int)
    assert m == [[0, 1, 2], [0, 4, 3], [0, 0, 0]] and c == -5
    m5, _ = kestrin.convert_to_matrix(p, 5)
    assert m5.size() == 5 and m5.to_numpy()[3:].sum() == 0
    assert kestrin.convert_to_matrix(poly=p, size=3)[0] == m
    with pytest.raises(IndexError, match="bad index"):
        kestrin.convert_to_matrix(p, 2)
    assert kestrin.convert_to_matrix(poly_class({(): 7}), 0) == (cls(0), 7)
    assert kestrin.convert_to_matrix(poly_class({(): 7})) == (cls(1), 7)
    assert kestrin.convert_to_matrix(poly_class({(2,): 1}))[0] == [[0, 0, 0], [0, 0, 0], [0, 0, 1]]
    with pytest.raises(ValueError, match="argument poly must be quadratic equation"):
        kestrin.convert_to_matrix(poly_class({(0, 1, 2): 1}))
    for bad in ((p, -1), (p, None), (p, 1.5), (m,)):
        with pytest.raises(TypeError):
            kestrin.convert_to_matrix(*bad)
    with pytest.raises(MemoryError):
        kestrin.convert_to_matrix(poly_class({(2**32 - 1,): 1}))


# --------------------------------------------------------------------------
# Help texts
# --------------------------------------------------------------------------

MEMBERS = ["__init__", "__eq__", "__ne__", "__add__", "__sub__", "__mul__", "__rmul__",
           "__truediv__", "__floordiv__", "__iadd__", "__isub__", "__imul__", "__itruediv__",
           "__ifloordiv__", "__setitem__", "__getitem__", "size", "resize", "to_Poly",
           "to_IsingMatrix", "to_BinaryMatrix", "to_numpy", "__repr__", "__str__", "evaluate"]
TEMPLATED = {"__init__", "evaluate", "to_IsingMatrix", "to_Poly", "to_BinaryMatrix", "resize", "size"}


@pytest.mark.parametrize("cls", CLASSES)
def test_every_help_text_renders(cls):
    pydoc.render_doc(cls)
    for name in MEMBERS:
        text = getattr(cls, name).__doc__
        if name in TEMPLATED:
            assert "%" not in text and "no docstring" not in text, name
            assert f">>> from kestrin import {cls.__name__}\n" in text, name
            assert text.endswith("\n"), name
        else:
            assert text == "no docstring", name
    pydoc.render_doc(kestrin.convert_to_matrix)


def test_help_text_details():
    B, BI, I, II = CLASSES
    assert B.__doc__.startswith(
        "Upper triangular matrix representation of QUBO model with real coefficients.\n\n"
        "    The QUBO model will be the form of :math:`y = \\min_q q^{T} Q q`, where")
    assert II.__doc__.startswith(
        "Upper triangular matrix representation of the Ising model with integer coefficients.")
    assert I.__doc__.endswith(
        "            * Floor Division: ``a // b`` (:func:`__floordiv__`, :func:`__rfloordiv__`, "
        ":func:`__ifloordiv__`)\n")
    assert B.__init__.__doc__.startswith(
        "__init__(size)\nReturns a zero-matirx with specified size.\n\nArgs:\n")
    evaluate = I.evaluate.__doc__
    assert evaluate.startswith("evaluate(self , object)\nEvaluates the matrix with array `s`.")
    assert ("Returns:\n    :math:`s^{\\mathrm{T}} J s  - \\mathrm{Tr}J + s^{\\mathrm{T}} \\cdot "
            "\\operatorname{diag} J`\n") in evaluate
    assert evaluate.endswith("    >>> m.evaluate([0, 1, 1])\n    3.0\n")
    assert II.evaluate.__doc__.endswith("    >>> m.evaluate([0, 1, 1])\n    3\n")
    assert "By this function, the QUBO formulation" in B.to_IsingMatrix.__doc__
    assert "`IsingMatrix`.\n\n\n\nThis function returns" in I.to_IsingMatrix.__doc__
    assert B.to_Poly.__doc__.endswith("    q_0 q_1 + 2.000000 q_0 q_2 + 3.000000 q_1 q_2\n")
    assert II.to_Poly.__doc__.endswith("    s_0 s_1 + 2 s_0 s_2 + 3 s_1 s_2\n")
    assert B.to_IsingMatrix.__doc__.endswith(
        "    >>> m.to_IsingMatrix()\n    ([[0.75, 0.25, 0.5],\n     [0, 1, 0.75],\n"
        "     [0, 0, 1.25]], 1.5)\n")
    assert I.to_BinaryMatrix.__doc__.endswith(
        "    ([[-6, 4, 8],\n     [0, -8, 12],\n     [0, 0, -10]], 6.0)\n")
    assert BI.to_IsingMatrix.__doc__.endswith("    ValueError: " + _int_ising_message() + "\n")
    assert BI.resize.__doc__.startswith("Resizes the matrix.\n\n.. admonition:: Example\n")
    assert kestrin.convert_to_matrix.__doc__.startswith(
        "convert_to_matrix(poly, size = None)\nConverts Poly class to Matrix class.\n")
    assert ("        ===================== =====================\n"
            "        poly                   matrix\n") in kestrin.convert_to_matrix.__doc__


def _int_ising_message():
    with pytest.raises(ValueError) as error:
        kestrin.BinaryIntMatrix(3, [0, 1, 2, 0, 3, 0]).to_IsingMatrix()
    return str(error.value)


def test_help_examples_hold():
    """The examples in the help texts are what the classes do."""
    for cls in CLASSES:
        m = cls(3)
        m[0, 1], m[0, 2], m[1, 2] = 1, 2, 3
        assert repr(m) == "[[0, 1, 2],\n [0, 0, 3],\n [0, 0, 0]]"
        assert repr(m.evaluate([0, 1, 1])) == ("3.0" if DOUBLE[cls] else "3")
        assert m.size() == 3
        if cls is kestrin.BinaryIntMatrix:
            continue
        result = m.to_IsingMatrix()
        assert repr(result) in cls.to_IsingMatrix.__doc__.replace("\n     ", "\n ")
        result = m.to_BinaryMatrix()
        assert repr(result) in cls.to_BinaryMatrix.__doc__.replace("\n     ", "\n ")
