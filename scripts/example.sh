#!/usr/bin/env bash
# Installs what is missing, builds the module, and runs the example model end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
export PYTHON=${PYTHON:-/usr/bin/python3}

scripts/setup.sh
scripts/build.sh --module
# tests/ holds the package fake_services with the stand-in engine.
PYTHONPATH="$PWD/build/python:$PWD/tests" "$PYTHON" examples/example.py
