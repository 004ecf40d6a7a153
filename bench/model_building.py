"""Model building from Python, in the idioms users write.

Workloads (each idiom a row):
  tsp(n)               x = n x n Binary array;
                       sum_t sum_{i,j} (|i-j|+1) x[t,i] x[(t+1)%n,j]
                       + 10 sum_t (sum_i x[t,i] - 1)^2 + 10 sum_i (sum_t x[t,i] - 1)^2
  number_partition(n)  n Ising spins; (sum_i (i%10+1) s_i)^2
  dense_quadratic(n)   n Binary; sum_{i<j} ((i*j)%7+1) x_i x_j

Idioms: `sum`   loops with Python's sum();
        `+=`    loops with +=;
        `array` array expressions (einsum, sum(axis), **2, roll);
        `numpy` a numpy matrix handed to the matrix class (where it fits).

Phases, timed one by one: `build` the expression, `model` the
BinaryQuadraticModel / IsingQuadraticModel of it, `output` the QUBO output
(logical_matrix, and logical_poly as a dict). Each row runs in a child process
of its own (fresh interpreter, so its peak RSS is its own); the row reports the
three phase times, their total and the child's peak RSS over the three phases
above the RSS the interpreter had right after importing the module (the check
that follows is not counted: it copies the matrix). Every row's model is checked
against the workload's check values (offset, coefficient sum, entry count);
a row whose model fails its check is reported as FAILED.

Micro rows: sum() of 100,000 one-term polynomials; gen_symbols(BinaryPoly,
1000, 1000), time and peak RSS; the heap bytes of one one-term BinaryPoly;
200 repeated tsp(10) builds, time and the RSS growth from the 20th to the
200th (memory must stay flat).

Floors (--floors; plain Python, no module): for each workload size, the `sum`
idiom's loop over floats in place of polynomials, and a dict of as many fresh
(i, j) -> float entries as the QUBO output holds, built at C speed
(dict.fromkeys over itertools). They bound from below what any module can do
in the loop idioms and in the output phase on this machine.

Run against a build, or two builds side by side (the first is "before"):
    /usr/bin/python3 bench/model_building.py build/python
    /usr/bin/python3 bench/model_building.py /path/old/build/python build/python
Without a path the module is taken from PYTHONPATH. Options:
    --repeat N   runs of each row (median reported; default 3)
    --quick      small sizes only
    --only TEXT  rows whose name contains TEXT
    --timeout S  seconds a row may take before it is abandoned (default 120)
    --floors     the plain-Python floors too (once, after the rows)
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

# Sizes: the full list and the quick list of each workload.
SIZES = {
    "tsp": ([10, 20, 40], [10]),
    "number_partition": ([100, 500, 2000], [100]),
    "dense_quadratic": ([500, 1000, 2000], [500]),
}
IDIOMS = {
    "tsp": ["sum", "+=", "array"],
    "number_partition": ["sum", "+=", "array", "numpy"],
    "dense_quadratic": ["sum", "+=", "array", "numpy"],
}
MICRO = ["sum_100000_one_term", "gen_symbols_1000x1000", "one_term_heap_bytes",
         "repeat_200_builds"]


# --------------------------------------------------------------------------
# child side
# --------------------------------------------------------------------------

def rss_kib():
    """Current resident set size (KiB)."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def peak_rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def tsp_build(k, np, n, idiom):
    x = k.gen_symbols(k.BinaryPoly, n, n)
    if idiom == "sum":
        return (sum((abs(i - j) + 1) * x[t, i] * x[(t + 1) % n, j]
                    for t in range(n) for i in range(n) for j in range(n))
                + 10 * sum((sum(x[t, i] for i in range(n)) - 1) ** 2 for t in range(n))
                + 10 * sum((sum(x[t, i] for t in range(n)) - 1) ** 2 for i in range(n)))
    if idiom == "+=":
        f = k.BinaryPoly()
        for t in range(n):
            for i in range(n):
                for j in range(n):
                    f += (abs(i - j) + 1) * x[t, i] * x[(t + 1) % n, j]
        for t in range(n):
            row = k.BinaryPoly()
            for i in range(n):
                row += x[t, i]
            f += 10 * (row - 1) ** 2
        for i in range(n):
            col = k.BinaryPoly()
            for t in range(n):
                col += x[t, i]
            f += 10 * (col - 1) ** 2
        return f
    if idiom == "array":
        d = np.abs(np.subtract.outer(np.arange(n), np.arange(n))) + 1.0
        return (k.einsum("ti,ij,tj->", x, d, x.roll(-1, 0))
                + 10 * ((x.sum(1) - 1) ** 2).sum() + 10 * ((x.sum(0) - 1) ** 2).sum())
    raise ValueError(idiom)


def tsp_check(n):
    dist = sum(abs(i - j) + 1 for i in range(n) for j in range(n))
    return dict(offset=20.0 * n, coef_sum=float(n * dist + 20 * n * (n * n - 2 * n)), entries=None)


def partition_weights(n):
    return [i % 10 + 1 for i in range(n)]


def partition_build(k, np, n, idiom):
    a = partition_weights(n)
    s = k.gen_symbols(k.IsingPoly, n)
    if idiom == "sum":
        return sum(a[i] * s[i] for i in range(n)) ** 2
    if idiom == "+=":
        f = k.IsingPoly()
        for i in range(n):
            f += a[i] * s[i]
        return f * f
    if idiom == "array":
        return k.einsum("i,i->", np.array(a, dtype=float), s) ** 2
    if idiom == "numpy":
        w = np.array(a, dtype=float)
        # (sum a_i s_i)^2 = sum a_i^2 + 2 sum_{i<j} a_i a_j s_i s_j
        return k.IsingMatrix(np.triu(2.0 * np.outer(w, w), 1)), float(w @ w)
    raise ValueError(idiom)


def partition_check(n):
    # The QUBO checks are offset (sum a)^2 and coefficient sum 0; in spin form
    # the same facts read: offset sum a^2, coefficients summing to (sum a)^2 - sum a^2
    # (the value at all spins +1), and n(n-1)/2 couplings.
    a = partition_weights(n)
    total, squares = sum(a), sum(v * v for v in a)
    return dict(offset=float(squares), coef_sum=float(total * total - squares),
                entries=n * (n - 1) // 2)


def dense_weight(i, j):
    return (i * j) % 7 + 1


def dense_build(k, np, n, idiom):
    x = k.gen_symbols(k.BinaryPoly, n)
    if idiom == "sum":
        return sum(dense_weight(i, j) * x[i] * x[j] for i in range(n) for j in range(i + 1, n))
    if idiom == "+=":
        f = k.BinaryPoly()
        for i in range(n):
            for j in range(i + 1, n):
                f += dense_weight(i, j) * x[i] * x[j]
        return f
    idx = np.arange(n)
    w = np.triu((np.multiply.outer(idx, idx) % 7 + 1).astype(float), 1)
    if idiom == "array":
        return k.einsum("i,ij,j->", x, w, x)
    if idiom == "numpy":
        return k.BinaryMatrix(w), 0.0
    raise ValueError(idiom)


def dense_check(n):
    total = sum(dense_weight(i, j) for i in range(n) for j in range(i + 1, n))
    return dict(offset=0.0, coef_sum=float(total), entries=n * (n - 1) // 2)


WORKLOADS = {
    "tsp": (tsp_build, tsp_check, "BinaryQuadraticModel"),
    "number_partition": (partition_build, partition_check, "IsingQuadraticModel"),
    "dense_quadratic": (dense_build, dense_check, "BinaryQuadraticModel"),
}


def check_model(matrix_and_offset, poly_dict, want):
    """Compares the QUBO output with the check values; returns the failures."""
    matrix, offset = matrix_and_offset
    failures = []
    constant = poly_dict.get((), 0.0)
    coef_sum = sum(c for key, c in poly_dict.items() if key != ())
    tol = 1e-6 * max(1.0, abs(want["coef_sum"]))
    if abs(offset - want["offset"]) > 1e-6 * max(1.0, abs(want["offset"])):
        failures.append(f"matrix offset {offset} != {want['offset']}")
    if abs(constant - want["offset"]) > 1e-6 * max(1.0, abs(want["offset"])):
        failures.append(f"poly offset {constant} != {want['offset']}")
    if abs(coef_sum - want["coef_sum"]) > tol:
        failures.append(f"coefficient sum {coef_sum} != {want['coef_sum']}")
    dense = matrix.to_numpy()
    matrix_sum = float(dense.sum())
    if abs(matrix_sum - want["coef_sum"]) > tol:
        failures.append(f"matrix coefficient sum {matrix_sum} != {want['coef_sum']}")
    if want["entries"] is not None:
        couplings = sum(1 for key in poly_dict if len(key) == 2)
        if couplings != want["entries"]:
            failures.append(f"{couplings} quadratic entries != {want['entries']}")
    return failures


def run_row(workload, n, idiom):
    import time

    import numpy as np

    import kestrin as k
    base = rss_kib()
    build, check, model_name = WORKLOADS[workload]
    model_cls = getattr(k, model_name)
    t0 = time.perf_counter()
    expr = build(k, np, n, idiom)
    t1 = time.perf_counter()
    model = model_cls(*expr) if isinstance(expr, tuple) else model_cls(expr)
    t2 = time.perf_counter()
    matrix = model.logical_matrix
    poly_dict = model.logical_poly.asdict()
    t3 = time.perf_counter()
    peak = peak_rss_kib()  # the workload's own peak; the check below makes copies
    failures = check_model(matrix, poly_dict, check(n))
    return dict(build=t1 - t0, model=t2 - t1, output=t3 - t2, total=t3 - t0,
                peak_mib=(peak - base) / 1024.0, base_mib=base / 1024.0,
                failures=failures)


def heap_bytes():
    """Bytes in use on the malloc heap (glibc mallinfo2)."""
    import ctypes

    class MallInfo2(ctypes.Structure):
        _fields_ = [(name, ctypes.c_size_t) for name in
                    ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks",
                     "uordblks", "fordblks", "keepcost")]
    libc = ctypes.CDLL("libc.so.6")
    libc.mallinfo2.restype = MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


# Entries of each workload's QUBO output dict: tsp has n^3 route pairs,
# 2 n C(n, 2) row and column pairs (n^2 of them route pairs too), n^2 linear
# terms and the offset.
OUTPUT_ENTRIES = {
    "tsp": lambda n: 2 * n ** 3 - n ** 2 + 1,
    "number_partition": lambda n: n * (n - 1) // 2 + 1,
    "dense_quadratic": lambda n: n * (n - 1) // 2,
}


def floor_loop(workload, n):
    """The `sum` idiom's loop with floats in place of polynomials."""
    if workload == "tsp":
        x = [[float(t * n + i) for i in range(n)] for t in range(n)]
        return (sum((abs(i - j) + 1) * x[t][i] * x[(t + 1) % n][j]
                    for t in range(n) for i in range(n) for j in range(n))
                + 10 * sum((sum(x[t][i] for i in range(n)) - 1) ** 2 for t in range(n))
                + 10 * sum((sum(x[t][i] for t in range(n)) - 1) ** 2 for i in range(n)))
    if workload == "number_partition":
        a, s = partition_weights(n), [1.0] * n
        return sum(a[i] * s[i] for i in range(n)) ** 2
    x = [float(i) for i in range(n)]
    return sum(dense_weight(i, j) * x[i] * x[j] for i in range(n) for j in range(i + 1, n))


def run_floor(workload, n):
    import itertools
    import math
    import time

    base = rss_kib()
    t0 = time.perf_counter()
    floor_loop(workload, n)
    t1 = time.perf_counter()
    entries = OUTPUT_ENTRIES[workload](n)
    side = math.isqrt(2 * entries) + 2
    pairs = itertools.islice(itertools.combinations(range(side), 2), entries)
    output = dict.fromkeys(pairs, 1.0)
    t2 = time.perf_counter()
    failures = [] if len(output) == entries else ["wrong entry count"]
    return dict(build=t1 - t0, model=0.0, output=t2 - t1, total=t2 - t0,
                peak_mib=(peak_rss_kib() - base) / 1024.0, base_mib=base / 1024.0,
                entries=float(entries), failures=failures)


def run_micro(name):
    import time

    import kestrin as k
    base = rss_kib()
    failures = []
    extra = {}
    t0 = time.perf_counter()
    if name == "sum_100000_one_term":
        x = k.gen_symbols(k.BinaryPoly, 100000)
        terms = [x[i] for i in range(100000)]
        t0 = time.perf_counter()
        total = sum(terms)
        if len(total.asdict()) != 100000:
            failures.append("wrong term count")
    elif name == "gen_symbols_1000x1000":
        x = k.gen_symbols(k.BinaryPoly, 1000, 1000)
        if x.shape != (1000, 1000):
            failures.append("wrong shape")
    elif name == "one_term_heap_bytes":
        # Malloc-heap bytes per Python object of a one-term polynomial, and the
        # part that is its terms (the difference to an empty polynomial; the
        # rest is the C++ object itself and pybind11's instance registry).
        count = 100000
        per_object = {}
        # Each polynomial is built afresh: a copy would share its terms.
        for label, make in (("one", lambda: k.BinaryPoly({(7,): 1.0})),
                            ("empty", k.BinaryPoly)):
            keep = [None] * count
            before = heap_bytes()
            for i in range(count):
                keep[i] = make()
            per_object[label] = (heap_bytes() - before) / count
            del keep
        extra["heap_bytes"] = per_object["one"]
        extra["term_bytes"] = per_object["one"] - per_object["empty"]
    elif name == "repeat_200_builds":
        # Memory stays flat over repeated builds: the RSS after the 200th build
        # of a tsp(10) model (all three phases, sum idiom) against the RSS after
        # the 20th, by when the allocators have reached their working size.
        import numpy as np
        for i in range(200):
            model = k.BinaryQuadraticModel(tsp_build(k, np, 10, "sum"))
            output = (model.logical_matrix, model.logical_poly.asdict())
            if i == 19:
                settled = rss_kib()
            del model, output
        extra["growth_mib"] = (rss_kib() - settled) / 1024.0
        if extra["growth_mib"] > 2.0:
            failures.append(f"RSS grew {extra['growth_mib']:.1f} MiB over 180 builds")
    t1 = time.perf_counter()
    return dict(build=t1 - t0, model=0.0, output=0.0, total=t1 - t0,
                peak_mib=(peak_rss_kib() - base) / 1024.0, base_mib=base / 1024.0,
                failures=failures, **extra)


def child_main(args):
    if args.module_path:
        sys.path.insert(0, args.module_path)
    if args.row[0] == "micro":
        result = run_micro(args.row[1])
    elif args.row[0] == "floor":
        result = run_floor(args.row[1], int(args.row[2]))
    else:
        result = run_row(args.row[0], int(args.row[1]), args.row[2])
    print(json.dumps(result))


# --------------------------------------------------------------------------
# parent side
# --------------------------------------------------------------------------

def run_child(module_path, row, timeout):
    cmd = [sys.executable, os.path.abspath(__file__), "--child", *map(str, row)]
    env = dict(os.environ)
    if module_path:
        cmd[2:2] = ["--module-path", module_path]
    try:
        out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, f"timeout {timeout}s"
    if out.returncode != 0:
        return None, (out.stderr.strip().splitlines() or ["exit %d" % out.returncode])[-1]
    return json.loads(out.stdout.strip().splitlines()[-1]), None


def rows(quick, only):
    for workload, (full, small) in SIZES.items():
        for n in (small if quick else full):
            for idiom in IDIOMS[workload]:
                # Python's sum() was quadratic in the landed module: keep the
                # big sizes for builds that can take them (they time out).
                row = (workload, n, idiom)
                if not only or only in " ".join(map(str, row)):
                    yield row
    for name in MICRO:
        if not only or only in "micro " + name:
            yield ("micro", name)


def fmt_row(result, error):
    if error:
        return f"{'-- ' + error[:40]:>44}"
    text = f"{result['total']:9.3f} s {result['peak_mib']:8.1f} MiB"
    if "heap_bytes" in result:
        text = f"{result['heap_bytes']:7.0f} B (terms {result['term_bytes']:5.0f} B)"
    if "growth_mib" in result:
        text = f"{result['total']:9.3f} s, {result['growth_mib']:+.2f} MiB"
    if result["failures"]:
        text += " FAILED: " + "; ".join(result["failures"])
    return f"{text:>26}"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("paths", nargs="*", help="folders holding the module (default: PYTHONPATH)")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", default="")
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--phases", action="store_true", help="print the phase times too")
    parser.add_argument("--floors", action="store_true", help="print the plain-Python floors")
    parser.add_argument("--child", nargs="+", dest="row")
    parser.add_argument("--module-path", default="")
    args = parser.parse_args()
    if args.row:
        child_main(args)
        return
    paths = args.paths or [""]
    header = f"{'row':<40}" + "".join(f"{(p or 'PYTHONPATH')[-26:]:>44}" for p in paths)
    print(header)
    print("-" * len(header))
    for row in rows(args.quick, args.only):
        cells = [measure(path, row, args) for path in paths]
        print(f"{' '.join(map(str, row)):<40}" + "".join(cells), flush=True)
    if args.floors:
        print("\nfloors (plain Python: the sum idiom's loop over floats / a dict of the"
              " output's entries)")
        for workload, (full, small) in SIZES.items():
            for n in (small if args.quick else full):
                row = ("floor", workload, n)
                if not args.only or args.only in " ".join(map(str, row)):
                    print(f"{' '.join(map(str, row)):<40}" + measure("", row, args), flush=True)


def measure(path, row, args):
    """One table cell: the median of the row's runs with the module at `path`."""
    results, error = [], None
    for _ in range(args.repeat):
        result, error = run_child(path, row, args.timeout)
        if error:
            return fmt_row(None, error)
        results.append(result)
    median = {key: statistics.median(r[key] for r in results)
              for key in results[0] if isinstance(results[0][key], float)}
    median["failures"] = sorted({f for r in results for f in r["failures"]})
    cell = fmt_row(median, None)
    if "entries" in median:
        cell = f"loop {median['build']:.4f} s, dict of {median['entries']:.0f} {median['output']:.4f} s"
    elif args.phases:
        cell += f" [{median['build']:.3f}/{median['model']:.3f}/{median['output']:.3f}]"
    return f"{cell:>44}"


if __name__ == "__main__":
    main()
