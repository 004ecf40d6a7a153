"""The pip build (setup.py): how many compile jobs it runs when the caller sets none."""

import re
import runpy
import subprocess
from pathlib import Path

import pytest

SETUP = Path(__file__).resolve().parent.parent / "setup.py"
GiB = 1 << 30


@pytest.fixture
def setup_py():
    # Not run as __main__, so setup() itself is not called.
    return runpy.run_path(str(SETUP), run_name="kestrin_setup")


@pytest.mark.parametrize("cores, memory, jobs", [
    (8, 24 * GiB, 8),   # one compile takes up to ~1 GB: every core fits
    (8, 8 * GiB, 4),    # memory, not cores, bounds the jobs
    (16, 24 * GiB, 12),
    (8, 1 * GiB, 1),    # never zero
    (1, 64 * GiB, 1),
])
def test_default_jobs_fit_the_memory(setup_py, cores, memory, jobs):
    assert setup_py["default_jobs"](cores, memory) == jobs


@pytest.mark.parametrize("level, parallel", [(None, ["--parallel", "5"]), ("3", [])])
def test_the_build_runs_the_default_jobs_unless_told(setup_py, monkeypatch, tmp_path, capfd,
                                                     level, parallel):
    if level is None:
        monkeypatch.delenv("CMAKE_BUILD_PARALLEL_LEVEL", raising=False)
    else:
        monkeypatch.setenv("CMAKE_BUILD_PARALLEL_LEVEL", level)
    commands = []
    monkeypatch.setattr(subprocess, "run", lambda command, check: commands.append(command))
    build = setup_py["CMakeBuild"]
    # The globals of the functions are those of the loaded script.
    build.build_extension.__globals__["default_jobs"] = lambda: 5
    build.build_extension.__globals__["CMAKE_DIR"] = tmp_path
    (tmp_path / "python").mkdir()
    (tmp_path / "python" / "kestrin.so-built").touch()
    with pytest.raises(RuntimeError, match="expected one built module"):
        build.build_extension(object.__new__(build), None)
    configure, compile_ = commands
    assert configure[:2] == ["cmake", "-S"]
    assert compile_ == ["cmake", "--build", str(tmp_path), "--target", "kestrin"] + parallel
    # Without pip -v this line is all a user sees of a long build.
    assert "compile jobs" in capfd.readouterr().err


README = SETUP.parent / "README.md"


def test_the_build_minutes_follow_from_the_cpu_time(setup_py):
    # The README once gave 4 to 8 minutes at 8 jobs for up to 90 CPU minutes.
    text = " ".join(README.read_text(encoding="utf-8").split())
    cpu = tuple(map(int, re.search(r"(\d+) to (\d+) minutes of CPU time", text).groups()))
    assert cpu == setup_py["COLD_BUILD_CPU_MINUTES"]
    figures = re.findall(r"(\d+) to (\d+) minutes at (\d+)(?: or (\d+))?", text)
    assert len(figures) >= 2
    for low, high, *jobs in figures:
        counts = [int(j) for j in jobs if j]
        # The CPU range spread over the most and the fewest jobs named.
        assert abs(int(low) - cpu[0] / max(counts)) < 1, (low, high, jobs)
        assert abs(int(high) - cpu[1] / min(counts)) < 1, (low, high, jobs)
        assert int(low) == setup_py["cold_build_minutes"](max(counts))[0]
        assert int(high) == setup_py["cold_build_minutes"](min(counts))[1]


def test_the_build_says_what_it_costs_at_its_job_count(setup_py, monkeypatch, tmp_path, capfd):
    monkeypatch.setenv("CMAKE_BUILD_PARALLEL_LEVEL", "8")
    monkeypatch.setattr(subprocess, "run", lambda command, check: None)
    build = setup_py["CMakeBuild"]
    build.build_extension.__globals__["CMAKE_DIR"] = tmp_path
    with pytest.raises(RuntimeError, match="expected one built module"):
        build.build_extension(object.__new__(build), None)
    assert "30 to 90 minutes of CPU time, 4 to 12 minutes at 8 jobs" in capfd.readouterr().err
