"""Builds the extension module `kestrin` for `pip install .`.

Only the module target is built (no C++ tests, benchmarks or stand-ins),
optimised and without debug information, in build-pip/ (CMake's build folder;
kept between runs, so a second install only relinks what changed). The version
is the module's own `__version__`, read from python/common/module.cpp.
"""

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
        # CMAKE_BUILD_PARALLEL_LEVEL, when set, is read by cmake --build itself.
        subprocess.run(["cmake", "--build", str(CMAKE_DIR), "--target", "kestrin"], check=True)
        built = sorted((CMAKE_DIR / "python").glob("kestrin.*.so"))
        if len(built) != 1:
            raise RuntimeError("expected one built module in %s, found %d"
                               % (CMAKE_DIR / "python", len(built)))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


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
