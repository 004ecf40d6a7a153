#!/usr/bin/env bash
# Installs what is missing, builds, and runs the example model end to end.
set -euo pipefail
cd "$(dirname "$0")/.."
export PYTHON=${PYTHON:-/usr/bin/python3}

scripts/setup.sh
scripts/build.sh
PYTHONPATH="$PWD/build/python" "$PYTHON" examples/example.py
