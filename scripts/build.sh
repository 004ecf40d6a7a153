#!/usr/bin/env bash
# Configures and builds kestrin. Usage: scripts/build.sh [--module | --sanitize | --fuzz]
#   default     build/           the Python module, the C++ tests and the benchmarks
#   --module    build/           the Python module only
#   --sanitize  build-sanitize/  with clang: the C++ tests under AddressSanitizer and
#                                UBSan, and the libFuzzer targets (one build for both)
#   --fuzz      build-sanitize/  the libFuzzer targets only (and the libraries they link)
# Parallel jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else one per core.
set -euo pipefail
cd "$(dirname "$0")/.."

python=${PYTHON:-/usr/bin/python3}
build_dir=build
extra=()
targets=()
case "${1:-}" in
    "") ;;
    --module) targets=(--target kestrin) ;;
    --sanitize | --fuzz)
        build_dir=build-sanitize
        extra+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
                -DKESTRIN_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug)
        if [ "$1" = --fuzz ]; then targets=(--target fuzz); else targets=(--target libtarro_tests fuzz); fi
        ;;
    *) echo "usage: scripts/build.sh [--module | --sanitize | --fuzz]" >&2; exit 2 ;;
esac

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" "${generator[@]}" -DPython_EXECUTABLE="$python" "${extra[@]}"
fi
jobs=()
if [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then jobs=(-j "$(nproc)"); fi
cmake --build "$build_dir" "${jobs[@]}" "${targets[@]}"
