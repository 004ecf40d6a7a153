"""Integer arguments of the polynomial and array classes take integral values
only, and coefficients take every numpy float kind as a Python float.

pybind11's integer conversion falls back on `__int__`, which truncated numpy
float32, float16, longdouble and complex scalars and zero-dimensional float
arrays where a Python float (and numpy float64, a float subclass) is refused:
p ** np.float32(2.5) was p ** 2, A[np.float32(1.5)] was A[1]."""

import inspect
import re
import warnings

import numpy as np
import pytest

import kestrin
from kestrin import (BinaryIntPoly, BinaryIntPolyArray, BinaryIntSymbolGenerator, BinaryPoly,
                     BinaryPolyArray, BinarySymbolGenerator, IsingIntPoly, IsingIntPolyArray,
                     IsingIntSymbolGenerator, IsingPoly, IsingPolyArray, IsingSymbolGenerator)

KINDS = [(BinaryPoly, BinaryPolyArray, BinarySymbolGenerator),
         (BinaryIntPoly, BinaryIntPolyArray, BinaryIntSymbolGenerator),
         (IsingPoly, IsingPolyArray, IsingSymbolGenerator),
         (IsingIntPoly, IsingIntPolyArray, IsingIntSymbolGenerator)]


@pytest.fixture(params=KINDS, ids=lambda k: k[0].__name__)
def kind(request):
    return request.param


def poly(kind):
    return kind[0]({(0,): 1, (1,): 1, (0, 1): 1})


def array(kind):
    """A 4 x 3 array of the variables 0 to 11."""
    return kestrin.gen_symbols(kind[1], 4, 3)


def int_only(op):
    """`op` on the int classes; the double classes refuse every operand there."""
    def only(k, v):
        if k[0] not in (BinaryIntPoly, IsingIntPoly):
            pytest.skip("an int-class operation")
        return op(k, v)
    return only


def ipow(x, v):
    x **= v
    return x


def ifloordiv(x, v):
    x //= v
    return x


def set_item(a, key, value):
    a[key] = value
    return a


def set_shape(a, shape):
    a.shape = shape
    return a


def fill(a, value):
    a.fill(value)
    return a


# (name, integral value n, operation taking (kind, n)): every position where an
# integer is expected, each valid for n.
INTEGER_POSITIONS = [
    ("pow", 2, lambda k, v: poly(k) ** v),
    ("pow()", 2, lambda k, v: pow(poly(k), v)),
    ("ipow", 2, lambda k, v: ipow(poly(k), v)),
    ("floordiv", 2, int_only(lambda k, v: poly(k) // v)),
    ("ifloordiv", 2, int_only(lambda k, v: ifloordiv(poly(k), v))),
    ("term index", 2, lambda k, v: k[0]((v, 1))),
    ("term indices", 2, lambda k, v: k[0]((0, v, 1))),
    ("term index list", 2, lambda k, v: k[0](([0, v], 1))),
    ("dict key index", 2, lambda k, v: k[0]({(v, 0): 1})),
    ("int coefficient", 2, int_only(lambda k, v: k[0]((0, v)))),
    ("change_variables list", 2, lambda k, v: poly(k).change_variables([v, 3])),
    ("change_variables dict", 2, lambda k, v: poly(k).change_variables({0: v})),
    ("change_variables callable", 2, lambda k, v: poly(k).change_variables(lambda i: v)),
    ("decode list", 2, lambda k, v: poly(k).decode([v, 1])),
    ("decode default", 2, lambda k, v: poly(k).decode([1], v)),
    ("decode dict", 2, lambda k, v: poly(k).decode({0: v, 1: 1})),
    ("decode callable", 2, lambda k, v: poly(k).decode(lambda i: v)),
    ("replace", 2, lambda k, v: poly(k).replace({0: v})),
    ("replace_all", 2, lambda k, v: kestrin.replace_all(poly(k), {0: v, 1: 1})),
    ("sum_poly stop", 2, lambda k, v: kestrin.sum_poly(v, lambda i: k[0]((i, 1)))),
    ("product start stop", 2, lambda k, v: kestrin.product(0, v, lambda i: k[0]((i, 1)))),
    ("sum_poly iterable", 2, lambda k, v: kestrin.sum_poly([0, v], k[0])),
    ("getitem", 2, lambda k, v: array(k)[v]),
    ("getitem tuple", 2, lambda k, v: array(k)[v, 0]),
    ("getitem slice", 2, lambda k, v: array(k)[0:v]),
    ("getitem slice step", 2, lambda k, v: array(k)[::v, 1]),
    ("getitem of a view", 2, lambda k, v: array(k)[:, :][v]),
    ("setitem", 2, lambda k, v: set_item(array(k), v, k[0](7))),
    ("setitem tuple", 2, lambda k, v: set_item(array(k), (v, 1), k[0](7))),
    ("array pow", 2, lambda k, v: array(k) ** v),
    ("array ipow", 2, lambda k, v: ipow(array(k), v)),
    ("array floordiv", 2, int_only(lambda k, v: array(k) // v)),
    ("array ifloordiv", 2, int_only(lambda k, v: ifloordiv(array(k), v))),
    ("array divide by list", 2, int_only(lambda k, v: k[1]([4, 6]) / [v, 1])),
    ("size", 2, lambda k, v: k[1](v, 3)),
    ("shape tuple", 2, lambda k, v: k[1]((3, v))),
    ("reshape", 2, lambda k, v: array(k).reshape(v, 6)),
    ("reshape tuple", 2, lambda k, v: array(k).reshape((6, v))),
    ("reshape list", 2, lambda k, v: array(k).reshape([6, v])),
    ("shape setter", 2, lambda k, v: set_shape(array(k), (v, 6))),
    ("transpose", 1, lambda k, v: array(k).transpose(v, 0)),
    ("transpose tuple", 1, lambda k, v: array(k).transpose((v, 0))),
    ("sum axis", 1, lambda k, v: array(k).sum(v)),
    ("sum axes", 1, lambda k, v: array(k).sum((v,))),
    ("roll", 2, lambda k, v: array(k).roll(v)),
    ("roll axis", 1, lambda k, v: array(k).roll(1, v)),
    ("diagonal", 1, lambda k, v: array(k).diagonal(v)),
    ("diagonal axes", 1, lambda k, v: array(k).diagonal(0, v, 0)),
    ("array decode", 2, lambda k, v: array(k).decode({0: v})),
    ("array decode default", 2, lambda k, v: array(k).decode([1], v)),
    ("decode_solution", 2, lambda k, v: kestrin.decode_solution(array(k), {0: v})),
    ("decode_solution dict", 2, lambda k, v: kestrin.decode_solution({0: v})),
    ("decode_solution shape", 2, lambda k, v: kestrin.decode_solution({0: 1}, (v,))),
    ("decode_solution list default", 2,
     lambda k, v: kestrin.decode_solution([k[0]((0, 1))], {}, v)),
    ("gen_symbols shape", 2, lambda k, v: kestrin.gen_symbols(k[0], v, 3)),
    ("gen_symbols start", 2, lambda k, v: kestrin.gen_symbols(k[0], v, (3,))),
    ("generator start", 2, lambda k, v: k[2](v).scalar()),
    ("generator factory start", 2, lambda k, v: kestrin.SymbolGenerator(k[0], v).scalar()),
    ("generator array", 2, lambda k, v: k[2]().array(v, 3)),
]

# Positions that take a coefficient: a Python float there is a number.
COEFFICIENT_POSITIONS = [
    ("constant", lambda k, v: k[0](v)),
    ("term coefficient", lambda k, v: k[0]((0, 1, v))),
    ("dict value", lambda k, v: k[0]({(0,): v})),
    ("add", lambda k, v: poly(k) + v),
    ("mul", lambda k, v: poly(k) * v),
    ("truediv", lambda k, v: poly(k) / v),
    ("setitem value", lambda k, v: set_item(array(k), (0, 0), v)),
    ("setitem region", lambda k, v: set_item(array(k), 0, v)),
    ("fill", lambda k, v: fill(array(k), v)),
    ("array mul", lambda k, v: array(k) * v),
    ("array truediv", lambda k, v: array(k) / v),
    ("array divide by list", lambda k, v: k[1]([4, 6]) / [v, 1]
     if k[1] in (BinaryPolyArray, IsingPolyArray) else pytest.skip("an int divisor")),
]

FLOAT_KINDS = [np.float16, np.float32, np.float64, np.longdouble]


def outcome(op, kind, value):
    """What `op` gives: the result's type and text, or the error's type and
    message with the value's text, the names of its type, of float and of
    complex, and object addresses masked. Python's operator error is only its
    kind: numpy's reflected operators name other operands in it."""
    try:
        r = op(kind, value)
    except pytest.skip.Exception:
        raise
    except Exception as e:
        message = str(e)
        if isinstance(e, TypeError) and message.startswith("unsupported operand type"):
            return TypeError, "unsupported operand"
        for t in (type(value), float, complex):
            for name in (str(t), f"'{t.__module__}.{t.__qualname__}'", f"'{t.__qualname__}'"):
                message = message.replace(name, "<type>")
        for text in (repr(value), str(value)):
            message = message.replace(text, "<value>")
        # Objects of the call (a lambda made for each call) are shown at their address.
        message = re.sub(r" at 0x[0-9a-f]+>", " at <address>>", message)
        return type(e), message
    return type(r), str(r)


INTEGER_IDS = [row[0] for row in INTEGER_POSITIONS]


def skip_array_as_index_sequence(name, make):
    if make is np.array and name in ("term index", "dict key index"):
        pytest.skip("an array there is an index sequence or an unhashable key")


@pytest.mark.parametrize("name, n, op", INTEGER_POSITIONS, ids=INTEGER_IDS)
@pytest.mark.parametrize("make", [*FLOAT_KINDS, np.array],
                         ids=lambda m: getattr(m, "__name__", "0-d array"))
def test_numpy_floats_are_refused_as_a_float_is(kind, name, n, op, make):
    skip_array_as_index_sequence(name, make)
    value = n + 0.5
    expected = outcome(op, kind, value)
    assert issubclass(expected[0], Exception), "a float is an error here"
    assert outcome(op, kind, make(value)) == expected


@pytest.mark.parametrize("name, n, op", INTEGER_POSITIONS, ids=INTEGER_IDS)
@pytest.mark.parametrize("make", [np.complex64, np.complex128])
def test_numpy_complex_is_refused_as_a_complex_is(kind, name, n, op, make):
    expected = outcome(op, kind, complex(n))
    assert issubclass(expected[0], Exception)
    assert outcome(op, kind, make(n)) == expected


class Indexable:
    def __init__(self, n):
        self.n = n

    def __index__(self):
        return self.n


@pytest.mark.parametrize("name, n, op", INTEGER_POSITIONS, ids=INTEGER_IDS)
@pytest.mark.parametrize("make", [np.int8, np.int16, np.int32, np.int64, np.uint8, np.uint16,
                                  np.uint32, np.uint64, np.intp, np.array, Indexable],
                         ids=["int8", "int16", "int32", "int64", "uint8", "uint16", "uint32",
                              "uint64", "intp", "0-d array", "__index__"])
def test_integral_values_are_taken_as_an_int_is(kind, name, n, op, make):
    skip_array_as_index_sequence(name, make)
    expected = outcome(op, kind, n)
    assert not issubclass(expected[0], Exception), expected
    assert outcome(op, kind, make(n)) == expected


@pytest.mark.parametrize("name, op", COEFFICIENT_POSITIONS, ids=[r[0] for r in COEFFICIENT_POSITIONS])
@pytest.mark.parametrize("make", FLOAT_KINDS)
def test_numpy_floats_are_coefficients_as_a_float_is(kind, name, op, make):
    # Int classes truncate (or refuse) a float coefficient; either way the same
    # as for a Python float.
    assert outcome(op, kind, make(2.5)) == outcome(op, kind, 2.5)


def test_truncation_examples_from_the_report():
    p = BinaryPoly({(0,): 1.0, (1,): 1.0})
    a = kestrin.gen_symbols(BinaryPoly, 4, 2)
    with pytest.raises(TypeError):
        p ** np.float32(2.5)
    with pytest.raises(TypeError):
        a[np.float32(1.5)]
    with pytest.raises(RuntimeError, match="Unable to cast Python instance of type "):
        a.reshape(np.float32(3.9), 2)
    with pytest.raises(RuntimeError, match="Unable to cast Python instance of type "):
        BinaryPolyArray(np.array(3.7))


def constraints():
    c = kestrin.constraint.equal_to(BinaryPoly({(0,): 1.0}), 1)
    return kestrin.BinaryConstraints([c * 1.0, c * 2.0, c * 3.0])


def matrix_cell(v):
    m = kestrin.BinaryMatrix(3)
    m[1, 2] = 4.0
    return m[v, 2]


def set_constraint(lst, i):
    lst[i] = lst[0]
    return lst


# Index positions of the matrix and the constraint classes.
MODEL_POSITIONS = [
    ("matrix cell", 1, matrix_cell),
    ("matrix resize", 2, lambda v: (lambda m: (m.resize(v), m.to_numpy().shape))(
        kestrin.BinaryMatrix(3))),
    ("constraint list getitem", 1, lambda v: constraints()[v][1]),
    ("constraint list setitem", 1, lambda v: set_constraint(constraints(), v)[1][1]),
    ("constraint list pop", 1, lambda v: constraints().pop(v)[1]),
    ("constraint list insert", 1, lambda v: (lambda l: (l.insert(v, l[2]), l[1][1]))(
        constraints())),
    ("constraint term getitem", 1, lambda v: constraints()[1][v]),
]


@pytest.mark.parametrize("name, n, op", MODEL_POSITIONS, ids=[r[0] for r in MODEL_POSITIONS])
@pytest.mark.parametrize("make", [np.float32, np.float16, np.longdouble, np.complex128,
                                  np.int8, np.uint64])
def test_model_indices_are_integral(name, n, op, make):
    floating = not issubclass(make, np.integer)
    plain = complex(n) if make is np.complex128 else n + 0.5 if floating else n
    value = make(plain)
    expected = outcome(lambda k, v: op(v), None, plain)
    assert issubclass(expected[0], Exception) == floating
    assert outcome(lambda k, v: op(v), None, value) == expected


def settable_properties():
    """(label, owner factory, property name) of every writable property of the
    clients, their parameters and the solver."""
    import kestrin.client as clients
    rows = []
    for name in sorted(dir(clients)):
        cls = getattr(clients, name)
        if not (inspect.isclass(cls) and name.endswith("Client")):
            continue
        try:
            cls()
        except Exception:  # a client whose runtime is missing here
            continue
        owners = [(name, cls), (name + ".parameters", lambda cls=cls: cls().parameters)]
        for label, make in owners:
            owner = make()
            for prop in dir(type(owner)):
                attr = getattr(type(owner), prop, None)
                if isinstance(attr, property) and attr.fset is not None and prop != "client":
                    rows.append((label, make, prop))
    solver = lambda: kestrin.Solver(kestrin.client.VolmoraClient())  # noqa: E731
    rows += [("Solver", solver, p) for p in ("embedding_time_limit", "chain_strength")]
    return rows


def setting_outcome(make, prop, value):
    owner = make()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # obsolete parameters warn on use
            setattr(owner, prop, value)
            return "set", getattr(owner, prop)
    except Exception as e:  # the kind of refusal is what is compared
        return "refused", type(e)


@pytest.mark.parametrize("label, make, prop", settable_properties(),
                         ids=lambda v: v if isinstance(v, str) else "")
@pytest.mark.parametrize("value", [np.float32(2.5), np.float16(2.5), np.longdouble(2.5)],
                         ids=lambda v: type(v).__name__)
def test_settings_take_numpy_floats_as_python_floats(label, make, prop, value):
    """An integer setting refuses numpy floats as it refuses 2.5 (it stored 2
    before); a float setting takes them as 2.5."""
    assert setting_outcome(make, prop, value) == setting_outcome(make, prop, 2.5)


def constraint_term(k, v):
    term = getattr(kestrin, k[0].__name__.replace("Poly", "ConstraintTerm"))
    return term(kestrin.constraint.penalty(poly(k)), v)


CONSTRAINT_POSITIONS = [
    ("less_equal", lambda k, v: kestrin.constraint.less_equal(poly(k), v)),
    ("greater_equal", lambda k, v: kestrin.constraint.greater_equal(poly(k), v)),
    ("clamp", lambda k, v: kestrin.constraint.clamp(poly(k), 0, v)),
    ("equal_to", lambda k, v: kestrin.constraint.equal_to(poly(k), v)),
    ("penalty le", lambda k, v: kestrin.constraint.penalty(poly(k), le=v)),
    ("array less_equal", lambda k, v: kestrin.constraint.less_equal(array(k), v)),
    ("array penalty eq", lambda k, v: kestrin.constraint.penalty(array(k), eq=v)),
    ("term weight", constraint_term),
]


@pytest.mark.parametrize("name, op", CONSTRAINT_POSITIONS, ids=[r[0] for r in CONSTRAINT_POSITIONS])
@pytest.mark.parametrize("make", FLOAT_KINDS, ids=lambda m: m.__name__)
def test_constraint_bounds_and_weights_take_numpy_floats_as_a_float(kind, name, op, make):
    """An int kind's bound or weight refuses a numpy float as it refuses 2.5
    (less_equal(p, np.float32(2.5)) was p <= 2); a double kind takes it as 2.5."""
    assert outcome(op, kind, make(2.5)) == outcome(op, kind, 2.5)
