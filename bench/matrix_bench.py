"""Python-level timings of the matrix classes.

Run with the module on the path, for example:
    PYTHONPATH=build/python /usr/bin/python3 bench/matrix_bench.py
"""
import time

import numpy as np

import kestrin


def timed(label, function, repeat=3):
    best = float("inf")
    result = None
    for _ in range(repeat):
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
    print(f"{label:<58} {best * 1e3:10.1f} ms")
    return result


def main():
    rng = np.random.default_rng(0)
    dense = rng.standard_normal((5000, 5000))
    timed("BinaryMatrix(5000 x 5000 float64 array)", lambda: kestrin.BinaryMatrix(dense))
    timed("BinaryMatrix(5000, flat float64 array of 25M)", lambda: kestrin.BinaryMatrix(5000, dense.ravel()))
    timed("BinaryIntMatrix(5000 x 5000 int64 array)",
          lambda: kestrin.BinaryIntMatrix(dense.astype(np.int64)), repeat=1)
    big = kestrin.BinaryMatrix(dense)
    timed("to_numpy of 5000 x 5000", big.to_numpy)

    m = kestrin.BinaryMatrix(rng.standard_normal((2000, 2000)))
    if hasattr(kestrin, "BinaryPoly"):
        poly = timed("to_Poly of 2000 x 2000 (2,001,000 terms)", m.to_Poly)
        timed("convert_to_matrix of a 2,001,000-term polynomial", lambda: kestrin.convert_to_matrix(poly))

    vectors = rng.integers(0, 2, size=(1000, 2000)).astype(np.float64)
    timed("evaluate 2000 x 2000 on 1000 random 0/1 vectors",
          lambda: [m.evaluate(v) for v in vectors], repeat=1)
    vectors = rng.integers(0, 2, size=(1000, 5000)).astype(np.int64)
    timed("evaluate 5000 x 5000 on 1000 random 0/1 vectors",
          lambda: [big.evaluate(v) for v in vectors], repeat=1)


if __name__ == "__main__":
    main()
