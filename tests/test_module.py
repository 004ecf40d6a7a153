import os
import subprocess
import sys

import pytest

import kestrin


def test_version_and_doc():
    assert kestrin.__version__ == "0.12.1"
    assert kestrin.__doc__ is None


@pytest.mark.parametrize("full_name, parent, short", [
    ("kestrin.constraint", "kestrin", "constraint"),
    ("kestrin.client", "kestrin", "client"),
    ("kestrin.client.ocean", "kestrin.client", "ocean"),
])
def test_submodules_are_registered_and_attached(full_name, parent, short):
    module = sys.modules[full_name]
    assert module.__name__ == full_name
    assert module.__doc__ is None
    assert getattr(sys.modules[parent], short) is module


def test_submodule_import_statement():
    import kestrin.client.ocean as ocean
    assert ocean is kestrin.client.ocean


def _import_probe(mode):
    env = dict(os.environ, KESTRIN_ENTRY_PROBE=mode)
    code = (
        "import sys\n"
        "try:\n"
        "    import _kestrin_entry_probe\n"
        "except ImportError as e:\n"
        "    c = e.__cause__\n"
        "    print('ImportError', e, type(c).__name__ if c else None, c,\n"
        "          e.__context__ is c, sep='|')\n"
        "else:\n"
        "    print('ok', _kestrin_entry_probe.declared, sep='|')\n"
    )
    out = subprocess.run([sys.executable, "-c", code], env=env, check=True,
                         capture_output=True, text=True, timeout=60)
    return out.stdout.strip().split("|")


@pytest.mark.parametrize("mode, expected", [
    ("", ["ok", "True"]),
    ("python-error",
     ["ImportError", "initialization failed", "ValueError", "declaration refused", "True"]),
    ("std-exception",
     ["ImportError", "declaration failed natively", "None", "None", "True"]),
])
def test_failed_declarations_become_import_errors(mode, expected):
    assert _import_probe(mode) == expected


@pytest.mark.parametrize("alias, name", [
    ("DWaveClient", "DWaveSamplerClient"),
    ("DWaveClientQuantumSolverParameters", "DWaveSamplerClientQuantumSolverParametersOcean"),
    ("DWaveClientResult", "DWaveSamplerClientResult"),
    ("DWaveClientResultTiming", "DWaveSamplerClientResultTiming"),
])
def test_dwave_aliases_name_the_ocean_classes(alias, name):
    cls = getattr(kestrin.client, alias)
    assert cls is getattr(kestrin.client.ocean, name)
    assert cls.__name__ == name
    assert not hasattr(kestrin.client.ocean, alias)
