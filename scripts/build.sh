#!/usr/bin/env bash
# Configures and builds kestrin. Usage: scripts/build.sh [--sanitize]
#   default     build/           the Python module, the C++ tests and the benchmarks
#   --sanitize  build-sanitize/  the C++ tests under AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."

python=${PYTHON:-/usr/bin/python3}
build_dir=build
extra=()
if [ "${1:-}" = "--sanitize" ]; then
    build_dir=build-sanitize
    extra+=(-DKESTRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" "${generator[@]}" -DPython_EXECUTABLE="$python" "${extra[@]}"
fi
cmake --build "$build_dir" -j "$(nproc)"
