"""Model files: load_lp, save_lp, load_qplib and save_qplib from Python."""

import itertools
import pathlib

import pytest

import kestrin as k
from kestrin.constraint import equal_to, less_equal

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
