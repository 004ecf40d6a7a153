"""Builds the extension module `kestrin` for `pip install .`.

Only the module target is built (no C++ tests, benchmarks or stand-ins),
optimised and without debug information, in build-pip/ (CMake's build folder;
kept between runs, so a second install only relinks what changed). The version
is the module's own `__version__`, read from python/common/module.cpp.

Compile jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else `default_jobs()`: one
per core, but no more than one per 2 GiB of memory, since one compile of the
bindings takes up to about 1 GB.
"""

import math
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# One level below the checkout, like build/: ccache keys compiles on paths
# relative to the checkout, so this build reuses the objects of scripts/build.sh.
CMAKE_DIR = ROOT / "build-pip"
# Memory allowed per compile job: twice what the largest compile takes.
BYTES_PER_JOB = 2 << 30
# CPU minutes of a cold build of the module, the range measured across machines.
COLD_BUILD_CPU_MINUTES = (30, 90)


def memory_bytes():
    """MemTotal of /proc/meminfo in bytes, None where it cannot be read."""
    try:
        with open("/proc/meminfo", encoding="ascii") as meminfo:
            for line in meminfo:
                if line.startswith("MemTotal:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return None


def default_jobs(cores=None, memory=None):
    """Compile jobs when CMAKE_BUILD_PARALLEL_LEVEL is not set."""
    cores = cores if cores is not None else (os.cpu_count() or 1)
    memory = memory if memory is not None else memory_bytes()
    if memory is None:
        return max(1, cores)
    return max(1, min(cores, memory // BYTES_PER_JOB))


def cold_build_minutes(jobs):
    """Wall-clock minutes of a cold build at `jobs` jobs, at best: the CPU range
    spread evenly over the jobs."""
    low, high = COLD_BUILD_CPU_MINUTES
    return max(1, round(low / jobs)), math.ceil(high / jobs)


def module_version():
    text = (ROOT / "python" / "common" / "module.cpp").read_text(encoding="utf-8")
    match = re.search(r'm\.attr\("__version__"\)\s*=\s*"([^"]+)"', text)
    if match is None:
        raise RuntimeError("python/common/module.cpp defines no __version__")
    return match.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        # The interpreter a venv was made from: the module is the same for both,
        # and the build folder outlives the venv.
        python = getattr(sys, "_base_executable", None) or sys.executable
        configure = ["cmake", "-S", str(ROOT), "-B", str(CMAKE_DIR),
                     "-DCMAKE_BUILD_TYPE=Release", "-DPython_EXECUTABLE=" + python,
                     "-DKESTRIN_TESTS=OFF", "-DKESTRIN_BENCH=OFF"]
        if not (CMAKE_DIR / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        build = ["cmake", "--build", str(CMAKE_DIR), "--target", "kestrin"]
        # CMAKE_BUILD_PARALLEL_LEVEL, when set, is read by cmake --build itself.
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL")
        if not jobs:
            jobs = str(default_jobs())
            build += ["--parallel", jobs]
        # Shown by pip -v, before the compile steps.
        cost = "%d to %d minutes of CPU time" % COLD_BUILD_CPU_MINUTES
        if jobs.isdigit() and int(jobs) > 0:
            cost += ", %d to %d minutes at %s jobs" % (cold_build_minutes(int(jobs)) + (jobs,))
        print("kestrin: building the module in %s with %s compile jobs (a cold build takes %s)"
              % (CMAKE_DIR, jobs, cost), file=sys.stderr, flush=True)
        subprocess.run(build, check=True)
        built = sorted((CMAKE_DIR / "python").glob("kestrin.*.so"))
        if len(built) != 1:
            raise RuntimeError("expected one built module in %s, found %d"
                               % (CMAKE_DIR / "python", len(built)))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


if __name__ == "__main__":
    setup(
        version=module_version(),
        # The one extension module is the whole package; nothing else of the checkout is installed.
        packages=[],
        py_modules=[],
        ext_modules=[Extension("kestrin", sources=[])],
        cmdclass={"build_ext": CMakeBuild},
        # setuptools' own work folders, out of build/ (the developer build).
        options={"build": {"build_base": str(CMAKE_DIR / "setuptools")}},
    )
