#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the C++ tests, the Python
# tests, and the C++ tests again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
export PYTHON=${PYTHON:-/usr/bin/python3}

scripts/setup.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
PYTHONPATH="$PWD/build/python" "$PYTHON" -m pytest -q -p no:cacheprovider tests

scripts/build.sh --sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
