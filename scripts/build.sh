#!/usr/bin/env bash
# Configures and builds kestrin. Usage: scripts/build.sh [--module | --sanitize | --fuzz]
#   default     build/           the Python module, the C++ tests and the benchmarks
#   --module    build/           the Python module only
#   --sanitize  build-sanitize/  the C++ tests under AddressSanitizer and UBSan
#   --fuzz      build-fuzz/      with clang: the libFuzzer targets (ASan + UBSan) and
#                                only the libraries they link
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
    --sanitize)
        build_dir=build-sanitize
        extra+=(-DKESTRIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
        ;;
    --fuzz)
        build_dir=build-fuzz
        extra+=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DKESTRIN_FUZZ=ON
                -DKESTRIN_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug)
        targets=(--target fuzz)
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
