"""Model files: load_lp, save_lp, load_qplib and save_qplib from Python."""

import itertools
import math
import os
import pathlib
import random
import re
import shutil
import subprocess
import warnings

import pytest

import kestrin as k
from kestrin.constraint import (clamp, equal_to, greater_equal, less_equal, one_hot,
                                penalty)

F = k.InequalityFormulation
GLPSOL = shutil.which("glpsol")
CBC = shutil.which("cbc")
# CI installs both tools: there a missing one fails the checks that run them.
IN_CI = os.environ.get("CI", "").lower() in ("1", "true", "yes")

LP = """Minimize
 obj: 2 x - y + [ 4 x * y ] / 2 + 1
Subject To
 c1: x + y + z <= 2
 c2: x + z = 1
Binaries
 x y z
End
"""


def minimum(model, weight=10.0):
    """Minimum of objective + weight * penalties over all logical assignments."""
    poly = model.logical_poly
    n = model.num_logical_vars
    best = None
    penalty = model.logical_model_poly - model.logical_poly
    for bits in itertools.product((0, 1), repeat=n):
        value = poly.decode(list(bits)) + weight * penalty.decode(list(bits))
        best = value if best is None else min(best, value)
    return best


@pytest.fixture
def lp_file(tmp_path):
    path = tmp_path / "model.lp"
    path.write_text(LP)
    return str(path)


def test_load_lp_defaults_and_keywords_agree(lp_file):
    base_model, base_names = k.load_lp(lp_file)
    assert base_names == {"x": 0, "y": 1, "z": 2}
    for args, kwargs in [
        ((lp_file, k.InequalityFormulation.Default, k.QuadratizationMethod.DEFAULT), {}),
        ((), {"quadratization_method": k.QuadratizationMethod(0), "path": lp_file,
              "inequality_formulation_method": k.InequalityFormulation.Default}),
        ((lp_file, k.InequalityFormulation(42)), {}),
    ]:
        model, names = k.load_lp(*args, **kwargs)
        assert names == base_names
        assert model.logical_poly == base_model.logical_poly
        assert model.logical_model_poly == base_model.logical_model_poly
    assert isinstance(base_model, k.BinaryQuadraticModel)
    # The best feasible point is x = 0, y = 1, z = 1: -1 + 1.
    assert minimum(base_model) == pytest.approx(0.0)
    assert [t[0].label for t in base_model.input_constraints] == ["c1", "c2"]


def test_argument_and_file_errors(lp_file, tmp_path):
    with pytest.raises(TypeError):
        k.load_lp(pathlib.Path(lp_file))
    with pytest.raises(TypeError):
        k.load_lp(None)
    with pytest.raises(RuntimeError):
        k.load_lp(str(tmp_path / "missing.lp"))
    with pytest.raises(RuntimeError, match="Could not open file "):
        k.load_qplib(str(tmp_path / "missing.qplib"))
    model, _ = k.load_lp(lp_file)
    target = str(tmp_path / "no" / "dir.lp")
    with pytest.raises(RuntimeError) as info:
        k.save_lp(model, target)
    assert str(info.value) == "File " + target + " not found"
    ising = k.IsingQuadraticModel(k.IsingPoly({(0,): 1}))
    with pytest.raises(TypeError):
        k.save_lp(ising, str(tmp_path / "i.lp"))
    bad = tmp_path / "bad.lp"
    bad.write_text("Minimize\n x\nSubject To\n x + y = 3\nBinaries\n x y\nEnd\n")
    with pytest.raises(ValueError, match="second argument must be in expected range"):
        k.load_lp(str(bad))
    bad.write_text("Minimize\n x -y\nSubject To\nBinaries\n x y\nEnd\n")
    with pytest.raises(RuntimeError, match="parse error"):
        k.load_lp(str(bad))


def test_save_lp_leaves_the_model_alone_and_reads_back(tmp_path):
    x = [k.BinaryPoly({(i,): 1}) for i in (3, 7, 9)]
    objective = x[0] * x[1] * x[2] * 2 - x[0] + x[2] * 3
    model = k.BinaryQuadraticModel(objective, k.BinaryConstraints())
    model += equal_to(x[0] + x[1] + x[2], 1, "one") * 2.0
    model += less_equal(x[0] + x[2], 1)
    before = model.logical_poly
    weights = [t[1] for t in model.input_constraints]
    path = str(tmp_path / "saved.lp")
    k.save_lp(model, path)
    assert model.logical_poly == before
    assert [t[1] for t in model.input_constraints] == weights
    back, names = k.load_lp(path)
    assert sorted(names) == sorted("x_%d" % i for i in range(model.num_logical_vars))
    assert [t[1] for t in back.input_constraints] == [1.0, 1.0]
    assert back.input_constraints[0][0].label == "one"
    assert minimum(back) == pytest.approx(minimum(model))

    # The matrix form gets its logical polynomial built by save_qplib and keeps it.
    matrix_model = k.BinaryQuadraticModel(k.BinaryMatrix([[1, -2], [0, 3]]), 0.5)
    k.save_qplib(matrix_model, str(tmp_path / "m.qplib"))
    again, qnames = k.load_qplib(str(tmp_path / "m.qplib"))
    assert qnames == {"0": 0, "1": 1}
    assert again.logical_poly == matrix_model.logical_poly


def test_qplib_round_trip_under_every_formulation(tmp_path):
    x = [k.BinaryPoly({(i,): 1}) for i in range(4)]
    objective = x[0] * x[1] * 3 - x[2] * 2 + x[3] - x[0]
    model = k.BinaryQuadraticModel(objective, k.BinaryConstraints())
    model += equal_to(x[0] + x[1], 1)
    model += less_equal(x[1] + x[2] + x[3], 2, "cap")
    path = str(tmp_path / "w.qplib")
    k.save_qplib(model, path)
    text = open(path).read()
    assert "# problem type\nQBL\n" in text and text.endswith("2 cap\n")
    expected = minimum(model)
    for value in list(range(9)) + [42]:
        back, names = k.load_qplib(path, k.InequalityFormulation(value))
        assert names == {"0": 0, "1": 1, "2": 2, "3": 3}
        assert [t[0].label for t in back.input_constraints] == ["", "cap"]
        # Slack encodings keep the feasible minimum exactly; the relaxations
        # (5 to 7) also penalise feasible points and are not compared.
        if value not in (5, 6, 7):
            assert minimum(back) == pytest.approx(expected), value


def test_docstrings():
    assert "Load model from an LP file." in k.load_lp.__doc__
    assert "Save model to a QPLIB file." in k.save_qplib.__doc__


# --- paths ----------------------------------------------------------------------------


def bqm(objective, *constraints):
    model = k.BinaryQuadraticModel(objective, k.BinaryConstraints())
    for c in constraints:
        model += c
    return model


def x(i):
    return k.BinaryPoly({(i,): 1})


SAVERS = [k.save_lp, k.save_qplib]
LOADERS = [k.load_lp, k.load_qplib]


@pytest.mark.parametrize("save", SAVERS, ids=lambda f: f.__name__)
def test_a_nul_byte_in_a_saved_path_is_refused(tmp_path, save):
    # The C file API would stop at the NUL and write "good.lp".
    with pytest.raises(ValueError, match="^embedded null byte$"):
        save(bqm(x(0) + x(1)), str(tmp_path / "good.lp") + "\0.x")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("load", LOADERS, ids=lambda f: f.__name__)
def test_a_nul_byte_in_a_loaded_path_is_refused(tmp_path, lp_file, load):
    k.save_qplib(bqm(x(0)), str(tmp_path / "good.qplib"))
    good = lp_file if load is k.load_lp else str(tmp_path / "good.qplib")
    with pytest.raises(ValueError, match="^embedded null byte$"):
        load(good + "\0.x")


@pytest.mark.parametrize("call", [
    lambda d: k.load_lp(d), lambda d: k.load_qplib(d),
    lambda d: k.save_lp(bqm(x(0)), d), lambda d: k.save_qplib(bqm(x(0)), d),
], ids=["load_lp", "load_qplib", "save_lp", "save_qplib"])
def test_a_directory_is_named_as_one(tmp_path, call):
    with pytest.raises(RuntimeError, match="(?i)is a directory") as info:
        call(str(tmp_path))
    assert str(tmp_path) in str(info.value)


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="needs /dev/full")
@pytest.mark.parametrize("save", SAVERS, ids=lambda f: f.__name__)
def test_a_failed_write_raises_oserror_naming_the_path(save):
    with pytest.raises(OSError) as info:
        save(bqm(x(0) - x(1)), "/dev/full")
    assert info.value.errno == 28 and info.value.filename == "/dev/full"
    assert "/dev/full" in str(info.value)


# --- numbers in files -----------------------------------------------------------------

QPLIB = """demo
QBL
minimize
2
1
1
1 2 {quad}
{default}
1
1 {linear}
{constant}
1
1 1 1
{infinity}
{lower}
0
{upper}
0
0
0
0
0
0
0
0
0
"""
QPLIB_FIELDS = dict(quad="1", default="0", linear="1", constant="0", infinity="1e20",
                    lower="-1e20", upper="1")


@pytest.mark.parametrize("field,text,line", [
    ("quad", "nan", 7), ("default", "inf", 8), ("linear", "-Infinity", 10),
    ("constant", "NaN", 11), ("constant", "1e999", 11), ("linear", "-1d999", 10),
    ("quad", "1e999", 7), ("lower", "-inf", 15), ("infinity", "INF", 14),
])
def test_qplib_refuses_non_finite_and_out_of_range_numbers(tmp_path, field, text, line):
    path = tmp_path / "n.qplib"
    path.write_text(QPLIB.format(**dict(QPLIB_FIELDS, **{field: text})))
    with pytest.raises(RuntimeError, match=rf"on line {line}\b") as info:
        k.load_qplib(str(path))
    assert re.search("finite|range", str(info.value))


def test_qplib_fields_read_as_before(tmp_path):
    # The same file with ordinary numbers loads; a trailing remark and a
    # Fortran exponent keep working.
    path = tmp_path / "ok.qplib"
    path.write_text(QPLIB.format(**dict(QPLIB_FIELDS, linear="1.5D+00 remark")))
    model, names = k.load_qplib(str(path))
    assert model.input_poly.asdict() == {(0,): 1.5, (0, 1): 0.5}
    path.write_text(QPLIB.format(**QPLIB_FIELDS).replace("\n2\n1\n", "\n-1\n1\n", 1))
    with pytest.raises(RuntimeError, match="on line 4: -1"):
        k.load_qplib(str(path))


def replace_line(text, number, new):
    lines = text.split("\n")
    lines[number - 1] = new
    return "\n".join(lines)


@pytest.mark.parametrize("line,text,error_line", [
    (7, "1 2.7 5", 7),      # read as 1 2 .7: the term 0.35 q_0 q_1
    (7, "1 1e999 1", 7),    # read as 1 1 and a value "e999": the term dropped
    (7, "1 2 1,5", 7),
    (10, "1 -1.5x", 10),    # read as -1.5: a changed term
    (10, "1 0x10", 10),     # read as 0
    (10, "1 1.5.2", 10),
    (10, "+1.0 1", 10),     # a fraction where the index stands
    (10, "1", 10),          # the value is missing
    (4, "2.0", 4),
    (4, "two", 4),
    (12, "1e0", 12),
    (16, "0x1", 16),
    (18, "1\n1e999 2", 19),  # an upper bound entry: read as row 1, bound 0
    (13, "1 1 \t", 13),     # the value is missing
], ids=lambda v: repr(v) if isinstance(v, str) else str(v))
def test_qplib_refuses_a_field_that_is_not_one_number_of_its_kind(tmp_path, line, text,
                                                                   error_line):
    good = QPLIB.format(**QPLIB_FIELDS)
    path = tmp_path / "bad.qplib"
    path.write_text(replace_line(good, line, text))
    with pytest.raises(RuntimeError, match=rf"^(Invalid|Missing) number on line {error_line}\b"):
        k.load_qplib(str(path))


def test_qplib_still_reads_whole_numbers_with_signs_remarks_and_fortran_exponents(tmp_path):
    good = QPLIB.format(**QPLIB_FIELDS)
    path = tmp_path / "ok.qplib"
    for line, text in [(4, "+2 variables"), (7, "1 2 +1e0"), (10, "1 0.1D+01\t! remark"),
                       (8, "-0"), (11, "1e-999")]:
        path.write_text(replace_line(good, line, text))
        model, _ = k.load_qplib(str(path))
        assert model.input_poly.asdict() == {(0,): 1.0, (0, 1): 0.5}, text


def test_lp_refuses_a_number_beyond_the_double_range(tmp_path):
    path = tmp_path / "big.lp"
    path.write_text("Minimize\n x\nSubject To\n x <= 1e999\nBinaries\n x\nEnd\n")
    with pytest.raises(RuntimeError, match="^Number out of range on line 4: 1e999$"):
        k.load_lp(str(path))


# --- published QPLIB files ------------------------------------------------------------

# The largest double printed with 15 digits, as published instances state their
# infinity: it rounds just above the largest double.
BIG = "1.79769313486232E+308"


def published(sense="maximize", entry="1 2 3.0", constant="0.5", infinity=BIG,
              lower_default="-" + BIG, lower_entry="2 1.0", upper_default="4.0",
              upper_entry="2 " + BIG):
    """A small file of our own in the layout of the published library: remark
    lines first, a remark after each field. Fields by line: 6 sense, 15
    constant, 18 a row entry, 21 infinity, 22 and 24 lower bounds (default,
    entry), 25 and 27 upper bounds."""
    fields = [
        ("KESTRIN_T1", "problem name"), ("QBL", "problem type"), (sense, "problem sense"),
        ("3", "number of variables"), ("2", "number of constraints"),
        ("2", "number of quadratic terms in objective"), "2 1 -1.0", "3 3 2.0",
        ("1.0", "default value for linear coefficients in objective"),
        ("1", "number of non-default linear coefficients in objective"), "2 3.0",
        (constant, "objective constant"), ("4", "number of linear terms in all constraints"),
        "1 1 2.0", entry, "2 2 1.0", "2 3 1.0", (infinity, "value for infinity"),
        (lower_default, "default left-hand-side value"),
        ("1", "number of non-default left-hand-sides"), lower_entry,
        (upper_default, "default right-hand-side value"),
        ("1", "number of non-default right-hand-sides"), upper_entry,
        ("0.0", "default value for initial values for x"),
        ("0", "number of non-default initial values for x"),
        ("0.0", "default value for initial values for y"),
        ("0", "number of non-default initial values for y"),
        ("0.0", "default value for initial values for z"),
        ("0", "number of non-default initial values for z"),
        ("0", "number of non-default names of variables"),
        ("0", "number of non-default names of constraints"),
    ]
    lines = ["! " + "-" * 60, "! kestrin test instance in the layout of the published library",
             "! " + "-" * 60]
    for f in fields:
        lines.append(f if isinstance(f, str) else "%-36s # %s" % f)
    return "\n".join(lines) + "\n"


PUBLISHED_ROWS = ["2 q_0 + 3 q_1 <= 4", "q_1 + q_2 >= 1"]
MINIMISED = {(0, 1): -0.5, (0,): 1.0, (1,): 3.0, (2,): 2.0, (): 0.5}


def load_text(tmp_path, text, name="p.qplib"):
    path = tmp_path / name
    path.write_text(text)
    return k.load_qplib(str(path))


def raised(call):
    """The exact type and the text of what call raises."""
    with pytest.raises(Exception) as info:
        call()
    return info.type, str(info.value)


@pytest.mark.parametrize("sense,sign", [("maximize", -1), ("minimize", 1), ("MINIMIZE", 1),
                                        ("Maximize", -1)])
def test_published_qplib_files_load(tmp_path, sense, sign):
    assert published().splitlines()[20].startswith(BIG + " ")
    model, names = load_text(tmp_path, published(sense))
    # "2 1 -1.0" gives half of -1 to x0 x1, "3 3 2.0" adds 1 to x2; a maximised
    # objective is negated.
    assert model.input_poly.asdict() == {m: sign * c for m, c in MINIMISED.items()}
    assert [str(t[0]) for t in model.input_constraints] == PUBLISHED_ROWS
    assert names == {"0": 0, "1": 1, "2": 2}


@pytest.mark.parametrize("changes", [
    dict(infinity="1e20"),
    dict(infinity="1.79769313486232D+308", upper_entry="2 1.79769313486232d308"),
    dict(infinity="1.7976931348623157e308"),
    dict(upper_default=BIG, upper_entry="1 4"),
    dict(lower_default="1", lower_entry="1 -" + BIG),
    dict(infinity="1e20", lower_default="-1e999", upper_entry="2 1e999"),
    dict(lower_default="-1e400", lower_entry="2 1"),
], ids=lambda d: ",".join(d))
def test_a_bound_beyond_the_double_range_is_no_bound(tmp_path, changes):
    model, _ = load_text(tmp_path, published("minimize", **changes))
    assert [str(t[0]) for t in model.input_constraints] == PUBLISHED_ROWS


def test_a_row_bounded_by_the_published_infinity_on_both_sides_constrains_nothing(tmp_path):
    model, _ = load_text(tmp_path, published(upper_entry="1 " + BIG))
    assert str(model.input_constraints[0][0]) == "-infinity <= 2 q_0 + 3 q_1 <= infinity"
    for bits in itertools.product((0, 1), repeat=3):
        assert model.check_constraints(dict(enumerate(bits)))[0][1], bits


@pytest.mark.parametrize("changes,message", [
    (dict(entry="1 2 " + BIG), "Number out of range on line 18: " + BIG),
    (dict(entry="1 2 -1e999"), "Number out of range on line 18: -1e999"),
    (dict(constant="-" + BIG), "Number out of range on line 15: -" + BIG),
    (dict(lower_entry="1 " + BIG), "Cannot set constraint bound to infinity on constraint 1"),
    (dict(upper_default="-" + BIG), "Cannot set constraint bound to infinity on constraint 1"),
    (dict(infinity=BIG + "x"), "Invalid number on line 21: " + BIG + "x"),
    (dict(infinity="inf"), "Non-finite number on line 21: inf"),
], ids=["entry", "negative entry", "constant", "lower at infinity", "upper at -infinity",
        "not a number", "inf"])
def test_published_layout_refusals(tmp_path, changes, message):
    assert raised(lambda: load_text(tmp_path, published(**changes))) == (RuntimeError, message)


def qplib_two_rows(lower_entry, upper_default="-1", name_line=None):
    """Rows 1 and 2 are x0 and x1; the lower bounds default to minus infinity
    and lower_entry sets one of them; both upper bounds are upper_default, and
    -1 is one that neither row can meet."""
    names = "0\n0\n" if name_line is None else "1\n" + name_line + "\n0\n"
    return ("p\nLBL\nminimize\n2\n2\n0\n0\n0\n2\n1 1 1\n2 2 1\n1e20\n-1e20\n1\n" +
            lower_entry + "\n" + upper_default + "\n0\n" + "0\n" * 6 + names)


BELOW_MINIMUM = "second argument must NOT be less than expected minimum value"


@pytest.mark.parametrize("text,error,message", [
    ("p\nQIL\nminimize\n1\n", RuntimeError, "Invalid problem type"),
    ("p\nqb\nminimize\n1\n", RuntimeError, "Invalid problem type"),
    ("p\nLBN\nMIN\n1\n", RuntimeError, "Invalid problem sense"),
    ("p\nQBN\nminimize\n2\n1\n0 1 1\n", RuntimeError, "Invalid index 0"),
    ("p\nQBN\nminimize\n2\n1\n1 3 1\n", RuntimeError, "Invalid index 3"),
    ("p\nLBN\nminimize\n2\n0\n1\n3 1\n", RuntimeError, "Invalid index 3"),
    ("p\nLBL\nminimize\n1\n1\n0\n0\n0\n1\n2 1 1\n", RuntimeError, "Invalid index 2"),
    ("p\nLBL\nminimize\n1\n1\n0\n0\n0\n1\n1 1 1\n1e20\n0\n1\n0 1\n", RuntimeError,
     "Invalid index 0"),
    ("p\nLBN\nminimize\n1\n0\n0\n0\n1e20\n0\n0\n0\n0\n1\n0 x\n", RuntimeError,
     "Invalid index 0"),
    ("p\nLBN\nminimize\n1\n0\n0\n0\n1e20\n0\n0\n0\n0\n0\n", RuntimeError,
     "File unexpectedly ended"),
    ("p\nLBL\nminimize\n1\n1\n0\n0\n0\n1\n1 1 1\n1e20\n0\n1\n1 1e20\n1e20\n0\n" +
     "0\n" * 8, RuntimeError, "Cannot set constraint bound to infinity on constraint 1"),
    (qplib_two_rows("2 1", upper_default="-1e20"), RuntimeError,
     "Cannot set constraint bound to infinity on constraint 1"),
    # Refusals without a text of their own name the line and the field.
    ("p\nLBN\nminimize\n1\n0\n0\n1e999\n", RuntimeError, "Number out of range on line 7: 1e999"),
    ("p\nLBN\nminimize\n-2\n", RuntimeError, "Number out of range on line 4: -2"),
    ("p\nLBN\nminimize\n1\nnan\n", RuntimeError, "Non-finite number on line 5: nan"),
    ("p\nLBN\nminimize\n1\n1.5x\n", RuntimeError, "Invalid number on line 5: 1.5x"),
    ("p\nLBN\nminimize\n1\n0\n1\n1\n", RuntimeError, "Missing number on line 7"),
    # Rows fail in file order, whichever kind of failure comes first.
    (qplib_two_rows("2 1e20"), ValueError, BELOW_MINIMUM),
    (qplib_two_rows("1 1e20"), RuntimeError,
     "Cannot set constraint bound to infinity on constraint 1"),
    (qplib_two_rows("2 0"), ValueError, BELOW_MINIMUM),
    # The rows are classified once the whole file is read.
    (qplib_two_rows("1 1e20", name_line="0 x"), RuntimeError, "Invalid index 0"),
], ids=["type", "two letters", "sense", "index 0", "second index", "index above n", "row index",
        "bound row 0", "name index 0", "ends early", "bound", "upper at -infinity", "constant",
        "count", "nan", "malformed", "missing number", "row 1 unmet, row 2 at infinity",
        "row 1 at infinity, row 2 unmet", "row 1 unmet", "bound at infinity, then a bad name"])
def test_qplib_refusals_and_their_types(tmp_path, text, error, message):
    assert raised(lambda: load_text(tmp_path, text)) == (error, message)


def test_qplib_sums_of_entries_beyond_the_double_range_are_refused(tmp_path):
    # Three row entries for x0 in row 1 (lines 13 to 15): the second overflows.
    text = ("p\nLBL\nminimize\n2\n1\n0\n0\n0\n3\n1 1 1e308\n1 1 1e308\n1 1 -1e308\n"
            "1e20\n-1e20\n0\n1e20\n0\n0\n0\n0\n0\n0\n0\n0\n0\n")
    with pytest.raises(RuntimeError, match="^Number out of range on line 11: 1e308$"):
        load_text(tmp_path, text)


@pytest.mark.parametrize("save,load,fmt", [(k.save_lp, k.load_lp, "x_%d"),
                                           (k.save_qplib, k.load_qplib, "%d")], ids=["lp", "qplib"])
def test_a_maximised_published_file_reads_back_as_the_same_model(tmp_path, save, load, fmt):
    model, names = load_text(tmp_path, published())
    path = str(tmp_path / "back")
    save(model, path)
    back, back_names = load(path)
    # The written file minimises the negated objective: the same model.
    if load is k.load_qplib:
        assert "# problem sense\nminimize\n" in open(path).read()
    for bits in itertools.product((0, 1), repeat=3):
        values = dict(enumerate(bits))
        mapped = {back_names[fmt % i]: v for i, v in values.items()}
        assert value(back.input_poly, mapped) == value(model.input_poly, values)
        assert ([ok for _, ok in back.check_constraints(mapped)] ==
                [ok for _, ok in model.check_constraints(values)])
    # Maximising -x0 x1 ... is minimising its negation: the best point of the
    # file's own objective is the worst of the model's.
    assert value(model.input_poly, {0: 1, 1: 1, 2: 1}) == -(-1 * 0.5 + 1 + 3 + 2 + 0.5)


# --- LP numbers the reader finishes -----------------------------------------------------


def lp_text(objective="x", row="x + y <= 1", bounds=""):
    return ("Minimize\n " + objective + "\nSubject To\n " + row + "\nBounds\n" + bounds +
            "Binaries\n x y\nEnd\n")


@pytest.mark.parametrize("text,message", [
    (lp_text("x + 1e308 x + 1e308 x"), "line 2: 1e308 x"),
    (lp_text(row="1e308 y + 1e308 y <= 1"), "line 4: 1e308 y"),
    (lp_text(row="[ 1e308 x * y + 1e308 y * x ] <= 1"), "line 4: 1e308 y * x"),
    (lp_text("x + [ 1.5e308 x * y + 1.5e308 x * y + 1.5e308 x * y ] / 2"),
     "line 2: 1.5e308 x * y"),
    (lp_text("x + 2.5 constant", bounds=" constant = -1e308\n"), "line 2: 2.5 constant"),
    (lp_text("x + 1e308 + 1e308"), "line 2: 1e308"),
    (lp_text(row="x + 1e308 c + 1e308 c <= 1", bounds=" c = 1\n"), "line 4: 1e308 c"),
    (lp_text(row="x + 1e308 c <= - 1e308", bounds=" c = 1\n"), "line 4: -1e308"),
    (lp_text(row="x - 1e308 c >= 1e308", bounds=" c = 1\n"), "line 4: 1e308"),
    # Summed in file order: the sum overflows before - 1e308 x would bring it
    # back; the reader cannot compute the exact 1e308 x.
    (lp_text("1e308 x + 1e308 x - 1e308 x"), "line 2: 1e308 x"),
    ("Maximize\n x\n - 1e308 y - 1e308 y\nSubject To\n x + y <= 1\nBinaries\n x y\nEnd\n",
     "line 3: 1e308 y"),
], ids=["objective", "row", "quadratic row", "quadratic objective", "fixed substitution",
        "constants", "row constant", "right-hand side", "right-hand side >=", "cancellation",
        "maximised"])
def test_lp_refuses_finished_numbers_beyond_the_double_range(tmp_path, text, message):
    path = tmp_path / "big.lp"
    path.write_text(text)
    expected = (RuntimeError, "Number out of range on " + message)
    assert raised(lambda: k.load_lp(str(path))) == expected


@pytest.mark.parametrize("text,objective", [
    (lp_text("1e308 x + 7e307 x"), {(0,): 1.7e308}),
    (lp_text("1e308 x - 1e308 x + 1e308 x"), {(0,): 1e308}),
    (lp_text("x + [ 1e308 y * c ] / 2", bounds=" c = 2\n"), {(0,): 1.0, (1,): 1e308}),
    (lp_text("x + [ 1e308 c * d ] / 2", bounds=" c = 1e10\n d = 0\n"), {(0,): 1.0}),
    (lp_text("x + c + 2 d", bounds=" c = -1e308\n d = 1\n"), {(0,): 1.0, (): -1e308}),
], ids=["sum", "cancelled first", "halved first", "zero factor", "constant"])
def test_lp_keeps_finite_sums_and_the_writers_take_them(tmp_path, text, objective):
    path = tmp_path / "ok.lp"
    path.write_text(text)
    model, names = k.load_lp(str(path))
    assert model.input_poly.asdict() == objective
    # Linear terms are written as they are, so both files read back.
    for save, load in [(k.save_lp, k.load_lp), (k.save_qplib, k.load_qplib)]:
        out = str(tmp_path / "out")
        save(model, out)
        back, _ = load(out)
        assert sorted(back.input_poly.asdict().values()) == sorted(objective.values())


@pytest.mark.parametrize("save", SAVERS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("make", [
    lambda: bqm(k.BinaryPoly({(0,): math.inf, (1,): 1.0})),
    lambda: bqm(k.BinaryPoly({(0, 1): 1e308, (1,): 1.0})),  # doubled in the file: inf
    lambda: bqm(x(0), penalty(x(0) + x(1), le=math.nan, label="nan")),
], ids=["infinite objective", "doubled quadratic", "NaN bound"])
def test_saving_refuses_non_finite_numbers(tmp_path, save, make):
    path = tmp_path / "f"
    with pytest.raises(ValueError, match="non-finite"):
        save(make(), str(path))
    assert not path.exists()


# --- what save_lp writes, load_lp and other LP readers read ---------------------------


def require_tools():
    """Skips the calling test when glpsol or cbc is missing, except in CI,
    where it fails."""
    missing = [name for name, found in [("glpsol", GLPSOL), ("cbc", CBC)] if not found]
    if missing and IN_CI:
        pytest.fail("CI runs the LP readers of other tools, but this has no " + ", ".join(missing))
    if missing:
        pytest.skip("needs " + " and ".join(missing))


def tools_accept(path):
    """Runs the installed LP readers of other tools on `path`; returns their
    complaints (nothing when they accept the file)."""
    complaints = []
    if GLPSOL:
        run = subprocess.run([GLPSOL, "--lp", path, "--check"], capture_output=True, text=True,
                             timeout=60)
        if run.returncode != 0:
            complaints.append("glpsol: " + run.stdout + run.stderr)
    if CBC:
        run = subprocess.run([CBC, path, "quit"], capture_output=True, text=True, timeout=60)
        bad = [line for line in run.stdout.splitlines() if line.startswith("###")]
        if run.returncode != 0 or bad:
            complaints.append("cbc: " + "\n".join(bad) + run.stderr)
    return complaints


def written_rows(path):
    text = open(path).read()
    return text.split("Subject To\n")[1].split("Binaries\n")[0].splitlines()


LABELS = ["my row", "1st", "a:b", "a+b", "v[1]", "a<=b", "caf\u00e9", "end", "End", "st", "e",
          "obj", "x" * 79, "y" * 80, "z" * 150, "c1", "c1", "a\nb", "-"]


def test_odd_labels_become_names_that_every_reader_takes(tmp_path):
    xs = [x(i) for i in range(4)]
    model = bqm(xs[0] - xs[1] + 2 * xs[2] - xs[3],
                *[less_equal(xs[i % 4] + xs[(i + 1) % 4], 1, label) for i, label in
                  enumerate(LABELS)])
    path = str(tmp_path / "labels.lp")
    k.save_lp(model, path)
    back, _ = k.load_lp(path)
    names = [t[0].label for t in back.input_constraints]
    assert len(names) == len(LABELS) and len(set(names)) == len(names)
    for name in names:
        assert re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.!\"#$%&';?@`~(),]{0,99}", name), name
    assert names[LABELS.index("my row")] == "my_row"
    assert names[LABELS.index("1st")] == "_1st"
    assert names[LABELS.index("end")] == "end_"
    assert names[LABELS.index("x" * 79)] == "x" * 79
    assert names[LABELS.index("z" * 150)] == "z" * 100
    assert names[15:17] == ["c1", "c1_2"]
    assert tools_accept(path) == []


@pytest.mark.parametrize("objective", [k.BinaryPoly() - 3, k.BinaryPoly(), k.BinaryPoly() + 2])
def test_constant_objectives_and_rows_that_constrain_nothing_read_back(tmp_path, objective):
    model = bqm(objective, less_equal(x(0) + x(1), 5, "loose"), greater_equal(x(1), -2),
                equal_to(x(0) + x(1), 1, "tight"), penalty(k.BinaryPoly() + 3, le=4))
    path = str(tmp_path / "c.lp")
    k.save_lp(model, path)
    back, names = k.load_lp(path)
    assert back.input_poly.asdict() == objective.asdict()
    assert [t[0].label for t in back.input_constraints] == ["tight"]
    assert same_feasible_sets(model, back, file_names_of(model, "x_%d"), names)
    assert tools_accept(path) == []


def renamed(p, mapping, names):
    """p over the variables that `names` gives to mapping's file names."""
    return {tuple(sorted(names["x_%d" % mapping[i]] for i in m)): c
            for m, c in p.asdict().items()}


@pytest.mark.parametrize("constant,term", [
    (3, "+ 3 constant"), (-2, "- 2 constant"), (1, "+ constant"), (-1, "- constant"),
    (0.25, "+ 0.25 constant"), (-2.5, "- 2.5 constant"),
])
@pytest.mark.parametrize("variables", [x(0) - 2 * x(3), x(0) * x(3) * 1.5 - x(3)],
                         ids=["linear", "quadratic"])
def test_an_objective_constant_is_a_fixed_variable_and_reads_back(tmp_path, constant, term,
                                                                     variables):
    objective = variables + constant
    model = bqm(objective, less_equal(x(0) + x(3), 1, "cap"))
    path = str(tmp_path / "c.lp")
    k.save_lp(model, path)
    text = open(path).read()
    assert text.splitlines()[1].endswith(" " + term)
    assert "\nBounds\nconstant = 1\nBinaries\n" in text
    assert "constant" not in text.split("Binaries\n")[1]
    back, names = k.load_lp(path)
    assert sorted(names) == ["x_0", "x_1"]
    assert back.input_poly.asdict() == renamed(objective, model.logical_mapping, names)
    assert same_feasible_sets(model, back, file_names_of(model, "x_%d"), names)
    if not variables.asdict().get((0, 3)):
        assert tools_accept(path) == []


def test_files_without_an_objective_constant_have_no_bounds(tmp_path):
    model = bqm(x(0) - x(1), less_equal(x(0) + x(1), 1))
    path = str(tmp_path / "n.lp")
    k.save_lp(model, path)
    assert open(path).read() == ("Minimize\nx_0 - x_1\nSubject To\nx_0 + x_1 <= 1\n"
                                 "Binaries\nx_0 x_1\nEnd\n")


LP_FIXED = "Minimize\n %s\nSubject To\n %s\nBounds\n%s\nBinaries\n x y\nEnd\n"


@pytest.mark.parametrize("objective,row,bounds,poly,constraint", [
    # A multiple of a fixed variable is a constant; its value counts, not 1.
    ("x + 3 c", "x + y <= 1", "c = 1", {(0,): 1, (): 3}, "q_0 + q_1 <= 1"),
    ("x - 2 c", "x + y <= 1", " c  =  2.5", {(0,): 1, (): -5}, "q_0 + q_1 <= 1"),
    ("x + c", "x + y <= 1", "c = - 1", {(0,): 1, (): -1}, "q_0 + q_1 <= 1"),
    ("x + c", "x + y <= 1", "c = -0.5 \\ a comment", {(0,): 1, (): -0.5}, "q_0 + q_1 <= 1"),
    ("x + c", "x + y <= 1", "c = +4", {(0,): 1, (): 4}, "q_0 + q_1 <= 1"),
    ("x + 0 c", "x + y <= 1", "c = 0", {(0,): 1}, "q_0 + q_1 <= 1"),
    # In a product it leaves the other variable; squared, its value squared.
    ("x + [ 4 c * y ] / 2", "x + y <= 1", "c = 3", {(0,): 1, (1,): 6}, "q_0 + q_1 <= 1"),
    ("x + [ 2 c ^ 2 ] / 2", "x + y <= 1", "c = 3", {(0,): 1, (): 9}, "q_0 + q_1 <= 1"),
    ("x + [ 2 c * d ] / 2", "x + y <= 1", "c = 2\nd = -3", {(0,): 1, (): -6},
     "q_0 + q_1 <= 1"),
    # In a row its multiple moves to the right side.
    ("x", "x + y + 2 c >= 3", "c = 1", {(0,): 1}, "q_0 + q_1 >= 1"),
    ("x", "x + y - c = 0", "c = 1", {(0,): 1}, "q_0 + q_1 == 1"),
    ("x", "x + [ c * y ] <= 2", "c = 2", {(0,): 1}, "q_0 + 2 q_1 <= 2"),
    # A fixed variable that appears nowhere is no variable either.
    ("x", "x + y <= 1", "unused = 7", {(0,): 1}, "q_0 + q_1 <= 1"),
])
def test_fixed_bound_lines_are_their_values(tmp_path, objective, row, bounds, poly, constraint):
    path = tmp_path / "f.lp"
    path.write_text(LP_FIXED % (objective, row, bounds))
    model, names = k.load_lp(str(path))
    assert names == {"x": 0, "y": 1}
    assert model.input_poly.asdict() == poly
    [(c, _)] = model.input_constraints
    assert str(c) == constraint


@pytest.mark.parametrize("bounds,error,match", [
    # Every other bound form is refused as before.
    ("c <= 1", RuntimeError, "parse error"),
    ("0 <= c <= 1", RuntimeError, "parse error"),
    ("c >= 1", RuntimeError, "parse error"),
    ("c free", RuntimeError, "parse error"),
    ("c = 1 d = 2", RuntimeError, "parse error"),
    ("c=1", RuntimeError, "parse error"),
    ("c = x", RuntimeError, "parse error"),
    ("c = 1\nc = 1", RuntimeError, "^Variable c is fixed more than once$"),
    ("y = 1", RuntimeError, "^Fixed variable y cannot be binary$"),
    ("c = 1e999", RuntimeError, "^Number out of range on line 6: 1e999$"),
])
def test_fixed_bound_lines_that_are_refused(tmp_path, bounds, error, match):
    path = tmp_path / "f.lp"
    path.write_text(LP_FIXED % ("x + c", "x + y <= 1", bounds))
    with pytest.raises(error, match=match) as info:
        k.load_lp(str(path))
    assert info.type is error


def test_an_old_file_with_a_bare_objective_constant_still_reads(tmp_path):
    path = tmp_path / "old.lp"
    path.write_text("Minimize\n x - 2 y + 3\nSubject To\n x + y <= 1\nBinaries\n x y\nEnd\n")
    model, names = k.load_lp(str(path))
    assert model.input_poly.asdict() == {(0,): 1, (1,): -2, (): 3}


def test_a_constraint_that_no_assignment_meets_is_not_written_as_met(tmp_path):
    model = bqm(x(0), penalty(k.BinaryPoly() + 3, le=1))
    with pytest.raises(ValueError, match="never satisfied"):
        k.save_lp(model, str(tmp_path / "never.lp"))


def test_only_variables_of_written_terms_are_declared(tmp_path):
    # The slack variables of the encoded inequality appear in no written row.
    model = bqm(x(0) + x(1) - x(2), less_equal(x(0) + x(1) + x(2), 1, "cap"),
                less_equal(x(0) + 2 * x(1) + 3 * x(2), 3, "weighted", F.Unary))
    assert model.num_logical_vars > 3
    path = str(tmp_path / "s.lp")
    k.save_lp(model, path)
    declared = open(path).read().split("Binaries\n")[1].split("End")[0].split()
    assert sorted(declared) == ["x_0", "x_1", "x_2"]
    assert tools_accept(path) == []


@pytest.mark.parametrize("objective", [x(0) - 2 * x(3), k.BinaryPoly(), x(2) * 0.5],
                         ids=["linear", "empty", "one term"])
@pytest.mark.parametrize("rows", [[], [less_equal(x(0) + x(1), 5, "loose")]],
                         ids=["no constraint", "one that constrains nothing"])
def test_a_file_without_rows_is_read_by_every_reader(tmp_path, objective, rows):
    # Other LP readers refuse a "Subject To" with no row under it.
    require_tools()
    model = bqm(objective, *rows)
    path = str(tmp_path / "free.lp")
    k.save_lp(model, path)
    assert tools_accept(path) == []
    back, names = k.load_lp(path)
    assert back.input_constraints == []
    assert back.input_poly.asdict() == {
        (names["x_%d" % model.logical_mapping[i]],): c for (i,), c in objective.asdict().items()}


@pytest.mark.parametrize("row,kept", [
    ("0 x >= 0", False), ("c: 0 x + 0 y <= 0", False), ("x - x = 0", False),
    ("0 x >= -1", False), ("0 x < 1e-11", False),
    ("x - x + y >= 1", True), ("0 x + y = 1", True),
])
def test_rows_without_a_nonzero_term_that_zero_meets_are_no_constraint(tmp_path, row, kept):
    path = tmp_path / "r.lp"
    path.write_text("Minimize\n x + y\nSubject To\n %s\nBinaries\n x y\nEnd\n" % row)
    model, names = k.load_lp(str(path))
    assert len(model.input_constraints) == int(kept)
    assert names == {"x": 0, "y": 1}


@pytest.mark.parametrize("row", ["0 x >= 1", "x - x = 2", "0 x <= -0.5"])
def test_rows_without_a_nonzero_term_that_zero_misses_are_still_refused(tmp_path, row):
    path = tmp_path / "r.lp"
    path.write_text("Minimize\n x\nSubject To\n %s\nBinaries\n x\nEnd\n" % row)
    with pytest.raises(ValueError):
        k.load_lp(str(path))


# --- two-sided rows -------------------------------------------------------------------


def same_feasible_sets(model, back, file_names, back_names):
    """Whether `model` and `back` accept the same assignments of model's input
    variables, where input variable i is the file's variable file_names[i]."""
    inputs = sorted(file_names)
    for bits in itertools.product((0, 1), repeat=len(inputs)):
        values = dict(zip(inputs, bits))
        mapped = {back_names[file_names[i]]: v for i, v in values.items()
                  if file_names[i] in back_names}
        before = all(ok for _, ok in model.check_constraints(values))
        after = all(ok for _, ok in back.check_constraints(mapped))
        if before != after:
            return False
    return True


def file_names_of(model, fmt):
    return {i: fmt % j for i, j in model.logical_mapping.items()}


@pytest.mark.parametrize("lo,hi", [(1, 2), (0.5, 1), (1.5, 3.5)])
def test_two_sided_rows_keep_both_bounds(tmp_path, lo, hi):
    p = x(0) + 2 * x(1) + x(2) + 0.5 * x(0) * x(2)
    model = bqm(x(0), clamp(p, lo, hi, "band"))
    lp, qp = str(tmp_path / "t.lp"), str(tmp_path / "t.qplib")
    k.save_lp(model, lp)
    k.save_qplib(model, qp)
    assert [row.split(":")[0] for row in written_rows(lp)] == ["band", "band_upper"]
    back, names = k.load_lp(lp)
    assert same_feasible_sets(model, back, file_names_of(model, "x_%d"), names)
    back, names = k.load_qplib(qp)
    assert [t[0].label for t in back.input_constraints] == ["band"]
    assert same_feasible_sets(model, back, file_names_of(model, "%d"), names)
    text = open(qp).read()
    assert "# lower bounds\n-2.0e+20\n1\n1 " in text and "# upper bounds\n2.0e+20\n1\n1 " in text


def test_a_non_integer_two_sided_row_reads_back_with_its_bounds(tmp_path):
    # 0 <= 2.638 x6 - 2.214 x7 <= 1 admits (0, 0) and (1, 1) only.
    model = bqm(x(6) + x(7), clamp(2.638 * x(6) - 2.214 * x(7), 0, 1))
    for save, load, fmt in [(k.save_lp, k.load_lp, "x_%d"), (k.save_qplib, k.load_qplib, "%d")]:
        path = str(tmp_path / "f")
        save(model, path)
        back, names = load(path)
        assert same_feasible_sets(model, back, file_names_of(model, fmt), names)
        ok = [bits for bits in itertools.product((0, 1), repeat=2)
              if all(c for _, c in back.check_constraints(
                  {names[fmt % model.logical_mapping[i]]: b for i, b in zip((6, 7), bits)}))]
        assert ok == [(0, 0), (1, 1)]


# --- round trips of random models -----------------------------------------------------

COEFFICIENTS = [-3, -2, -1.5, -1, -0.5, 0.5, 1, 2, 2.5, 3]
ROUND_TRIP_LABELS = ["", "", "c", "c", "my row", "2nd", "a:b", "end", "\u00e9t\u00e9"]


def value(p, values):
    total = 0.0
    for m, c in p.asdict().items():
        for i in m:
            c *= values[i]
        total += c
    return total


def random_poly(rng, n, quadratic, constant=True):
    p = k.BinaryPoly()
    for i in rng.sample(range(n), rng.randint(1, min(4, n))):
        p += rng.choice(COEFFICIENTS) * x(i)
    if quadratic and n > 1:
        for _ in range(rng.randint(0, 2)):
            i, j = rng.sample(range(n), 2)
            p += rng.choice(COEFFICIENTS) * x(i) * x(j)
    if constant and rng.random() < 0.4:
        p += rng.choice([-2, -1, 1, 2.5])
    return p


def random_constraint(rng, n, quadratic):
    """One constraint of a random kind; None when its builder refuses the
    drawn bounds."""
    p = random_poly(rng, n, quadratic)
    seen = sorted({value(p, dict(zip(range(n), bits)))
                   for bits in itertools.product((0, 1), repeat=n)})
    lo, hi = seen[0], seen[-1]
    at = rng.choice(seen)
    bound = rng.choice([at, at + 0.5, at - 0.5, hi + 1, lo - 1])
    label = rng.choice(ROUND_TRIP_LABELS)
    method = rng.choice([F.Default, F.Unary, F.Binary, F.Linear, F.RelaxationLinear,
                         F.RelaxationQuadra])
    kind = rng.choice(["eq", "one_hot", "le", "ge", "clamp", "penalty", "penalty_le",
                       "penalty_lt", "penalty_gt", "penalty_eq"])
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            if kind == "eq":
                return equal_to(p, at, label)
            if kind == "one_hot":
                ones = k.BinaryPoly()
                for i in rng.sample(range(n), min(n, 3)):
                    ones += x(i)
                return one_hot(ones, label)
            if kind == "le":
                return less_equal(p, bound, label, method)
            if kind == "ge":
                return greater_equal(p, bound, label, method)
            if kind == "clamp":
                a, b = sorted(rng.sample(seen, 2) if len(seen) > 1 else [lo, hi])
                return clamp(p, a - rng.choice([0, 0.5]), b + rng.choice([0, 0.5]), label,
                             rng.choice([F.Default, F.Unary, F.Binary, F.Linear]))
            if kind == "penalty":
                return penalty(p - at, label)
            # Readers refuse a bound that no assignment can meet, so the
            # conditions drawn here are met by some assignment.
            if kind == "penalty_le":
                return penalty(p, le=max(bound, lo), label=label)
            if kind == "penalty_lt":
                return penalty(p, lt=max(bound, lo + 0.5), label=label)
            if kind == "penalty_gt":
                return penalty(p, gt=min(bound, hi - 0.5), label=label)
            return penalty(p, eq=at, label=label)
    except ValueError:
        return None


def random_model(rng, quadratic=True, objective_constant=True):
    n = rng.randint(2, 8)
    objective = random_poly(rng, n, quadratic, objective_constant)
    constraints = [c for c in (random_constraint(rng, n, quadratic)
                               for _ in range(rng.randint(0, 5))) if c is not None]
    return objective, bqm(objective, *constraints)


def assert_same_model(model, objective, back, file_names, back_names):
    inputs = sorted(file_names)
    for bits in itertools.product((0, 1), repeat=len(inputs)):
        values = dict(zip(inputs, bits))
        mapped = {back_names[file_names[i]]: v for i, v in values.items()
                  if file_names[i] in back_names}
        assert value(back.input_poly, mapped) == pytest.approx(value(objective, values))
        before = all(ok for _, ok in model.check_constraints(values))
        after = all(ok for _, ok in back.check_constraints(mapped))
        assert before == after, (values, [str(t[0]) for t in model.input_constraints])


@pytest.mark.parametrize("seed", range(30))
def test_random_models_round_trip_through_both_formats(tmp_path, seed):
    rng = random.Random(seed)
    objective, model = random_model(rng)
    for save, load, fmt in [(k.save_lp, k.load_lp, "x_%d"), (k.save_qplib, k.load_qplib, "%d")]:
        path = str(tmp_path / ("m." + save.__name__))
        save(model, path)
        back, names = load(path)
        assert_same_model(model, objective, back, file_names_of(model, fmt), names)


def cbc_minimum(path):
    run = subprocess.run([CBC, path, "solve", "quit"], capture_output=True, text=True, timeout=60)
    found = re.search(r"Objective value:\s*(\S+)", run.stdout)
    if found is None:
        # Infeasible, proven by the search or already by presolve (binary
        # variables cannot make a problem unbounded).
        assert re.search(r"(?i)infeasible", run.stdout), run.stdout
        return None
    return float(found.group(1))


def glpsol_minimum(path, tmp_path):
    out = tmp_path / "glpsol.out"
    run = subprocess.run([GLPSOL, "--lp", path, "-o", str(out)], capture_output=True, text=True,
                         timeout=60)
    assert run.returncode == 0, run.stdout + run.stderr
    report = out.read_text()
    if re.search(r"Status:\s+INTEGER EMPTY", report):
        return None
    assert re.search(r"Status:\s+INTEGER OPTIMAL", report), report
    return float(re.search(r"Objective:\s+\S+ = (\S+)", report).group(1))


@pytest.mark.parametrize("seed", range(20))
def test_linear_models_are_read_by_other_lp_readers(tmp_path, seed):
    require_tools()
    rng = random.Random(1000 + seed)
    objective, model = random_model(rng, quadratic=False)
    path = str(tmp_path / "linear.lp")
    k.save_lp(model, path)
    assert tools_accept(path) == []
    # The readers' tolerances take a strict bound, moved inward by 2e-10, as
    # the bound.
    strict = any(re.search(" [<>] ", str(t[0])) for t in model.input_constraints)
    if strict:
        return
    feasible = [value(objective, dict(enumerate(bits)))
                for bits in itertools.product((0, 1), repeat=8)
                if all(ok for _, ok in model.check_constraints(dict(enumerate(bits))))]
    expected = min(feasible) if feasible else None
    for best in [cbc_minimum(path) if CBC else expected,
                 glpsol_minimum(path, tmp_path) if GLPSOL else expected]:
        if expected is None:
            assert best is None
        else:
            assert best == pytest.approx(expected, rel=1e-9, abs=1e-6)


# --- feasible sets kept by both formats, fractional constants and large coefficients ---

# Integral, fractional and large coefficients: an integral variable part with a
# fractional constant is where the readers round a row's bounds to integers.
SMALL_COEFFICIENTS = [-7, -3, -1, 1, 2, 5, 0.5, -1.25, 2.638, -2.214]
# Sums of these stay within the 32-bit slacks that the readers build.
LARGE_COEFFICIENTS = [1e6, -1e6 + 1, 123456.75, 2.0 ** 24, -(2.0 ** 20) - 3]
FRACTIONAL_CONSTANTS = [0, -2.214, 0.3, 7.77, 2.5]
# A large value plus 2.214 rounds by more than the 1e-10 allowance of the
# tests, so a point on a bound would be feasible or not by the order of the
# additions; large coefficients come with constants that add exactly.
EXACT_CONSTANTS = [0, 0.5, -0.125, 1.75, -1e6 + 0.5]


def wide_poly(rng, n):
    coefficients = SMALL_COEFFICIENTS + (LARGE_COEFFICIENTS if rng.random() < 0.4 else [])
    p = k.BinaryPoly()
    for i in rng.sample(range(n), rng.randint(1, n)):
        p += rng.choice(coefficients) * x(i)
    if rng.random() < 0.4:
        i, j = rng.sample(range(n), 2)
        p += rng.choice(coefficients) * x(i) * x(j)
    large = any(abs(c) >= 1e5 for c in p.asdict().values())
    return p + rng.choice(EXACT_CONSTANTS if large else FRACTIONAL_CONSTANTS)


def wide_constraint(rng, n):
    """A constraint of any kind the module makes, with bounds at, between and
    beside the values its polynomial takes; None when the builder refuses."""
    p = wide_poly(rng, n)
    seen = sorted({value(p, dict(enumerate(bits)))
                   for bits in itertools.product((0, 1), repeat=n)})
    def bound():
        at = rng.choice(seen)
        return rng.choice([at, at + 0.5, at - 0.5, at + 0.25, at - 0.7, at + 1e-3])
    a, b = sorted([bound(), bound()])
    # Unary and linear slacks of ranges this wide would take millions of variables.
    method = rng.choice([F.Default, F.Binary, F.InverseBinary, F.Relaxation,
                         F.RelaxationLinear, F.RelaxationQuadra])
    kind = rng.randrange(11)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            if kind == 0:
                return equal_to(p, rng.choice(seen + [a]), "eq")
            if kind == 1:
                return less_equal(p, a, "le", method)
            if kind == 2:
                return greater_equal(p, b, "ge", method)
            if kind == 3:
                return clamp(p, a, b, "band", rng.choice([F.Default, F.Binary, F.InverseBinary]))
            if kind == 4:
                ones = k.BinaryPoly()
                for i in rng.sample(range(n), rng.randint(1, n)):
                    ones += x(i)
                return one_hot(ones, "hot")
            if kind == 5:
                return penalty(p - rng.choice(seen), "zero")
            name = ["eq", "le", "ge", "lt", "gt"][kind - 6]
            return penalty(p, label="p" + name, **{name: a if name in ("le", "lt") else b})
    except ValueError:
        return None


def wide_model(rng):
    n = rng.randint(2, 5)
    model = bqm(wide_poly(rng, n))
    made, wanted = 0, rng.randint(1, 4)
    while made < wanted:
        c = wide_constraint(rng, n)
        if c is None:
            continue
        try:
            model += c
        except ValueError:
            continue  # refused where its penalty is built: never part of the model
        made += 1
    return model


FORMATS = [(k.save_lp, k.load_lp, "x_%d"), (k.save_qplib, k.load_qplib, "%d")]


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.parametrize("save,load,fmt", FORMATS, ids=["lp", "qplib"])
@pytest.mark.parametrize("make,feasible", [
    # An integral variable part with a fractional constant: the reader rounds
    # the moved bounds 2.214 and 2.714 to the empty range [3, 2].
    (lambda: clamp(5 * x(1) - 2.214, 0, 0.5), 0),
    (lambda: clamp(5 * x(1) + 3 * x(2) - 2.214, 0.5, 0.6), 0),
    # 2**30 + 2e-10 is 2**30 again: the strict bound became a weak one.
    (lambda: penalty(2.0 ** 30 * x(0) + x(1), gt=2.0 ** 30), 2),
    (lambda: penalty(-(2.0 ** 30) * x(0) - x(1), lt=-(2.0 ** 30)), 2),
    # ... and so did 2**30 - 1e6 + ulp once the constant moved over.
    (lambda: penalty(2.0 ** 30 * x(0) + 2 * x(1) - 1e6, gt=2.0 ** 30 - 1e6), 2),
    # Bounds met only within the 1e-10 allowance, which the builders do not give.
    (lambda: penalty(x(0) + x(1), eq=-5e-11), 2),
    (lambda: penalty(x(0) + x(1), ge=2 + 5e-11), 2),
    (lambda: penalty(x(0) + 0.5 * x(1), le=-5e-11), 2),
], ids=["clamp", "clamp2", "gt-large", "lt-large", "gt-moved", "eq-within", "ge-within",
        "le-within"])
def test_rows_read_back_with_their_feasible_set(tmp_path, save, load, fmt, make, feasible):
    model = bqm(x(0) + x(1) + x(2), make())  # x2 is free unless the row names it
    path = str(tmp_path / "f")
    save(model, path)
    back, names = load(path)
    assert same_feasible_sets(model, back, file_names_of(model, fmt), names)
    inputs = sorted(model.logical_mapping)
    met = [bits for bits in itertools.product((0, 1), repeat=len(inputs))
           if all(ok for _, ok in model.check_constraints(dict(zip(inputs, bits))))]
    assert len(met) == feasible


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.parametrize("save", SAVERS, ids=lambda f: f.__name__)
@pytest.mark.parametrize("make", [
    lambda: penalty(x(0) + x(1), gt=2),
    lambda: penalty(x(0) + 2.5 * x(1) - 0.5, ge=3.5),
    lambda: penalty(x(0) - x(1), eq=-1.5),
], ids=["gt", "ge", "eq"])
def test_a_bound_that_no_assignment_reaches_is_refused(tmp_path, save, make):
    # The readers refuse such a row; the file is never written.
    path = tmp_path / "f"
    with pytest.raises(ValueError, match="^constraint 1 is never satisfied"):
        save(bqm(x(0), make()), str(path))
    assert not path.exists()


def never_met(model, k):
    """Whether no assignment meets the model's constraint k (0-based)."""
    inputs = sorted(model.logical_mapping)
    return not any(model.check_constraints(dict(zip(inputs, bits)))[k][1]
                   for bits in itertools.product((0, 1), repeat=len(inputs)))


def test_both_formats_keep_the_feasible_set_of_every_constraint_kind(tmp_path):
    rng = random.Random(20260219)
    path = str(tmp_path / "m")
    refused = 0
    for _ in range(150):
        model = wide_model(rng)
        rows = [str(t[0]) for t in model.input_constraints]
        for save, load, fmt in [(k.save_lp, k.load_lp, "x_%d"),
                                (k.save_qplib, k.load_qplib, "%d")]:
            try:
                save(model, path)
            except ValueError as e:
                # A bound that no assignment reaches has no row a reader takes.
                found = re.match(r"constraint (\d+) .*is never satisfied", str(e))
                assert found and never_met(model, int(found.group(1)) - 1), (str(e), rows)
                refused += 1
                continue
            back, names = load(path)
            assert same_feasible_sets(model, back, file_names_of(model, fmt), names), \
                (save.__name__, rows)
    assert refused < 100
