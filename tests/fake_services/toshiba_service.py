"""A stand-in for the SBM and SQBM+ services, for the client tests.

Serves GET <base>/version, GET <base>/healthcheck and POST <base>/solver/<name>
(base "/sbm") through server.py. The test sets the replies through POST
/_control (health_status, solve_status, solve_body, solve_mode, others) and
reads the recorded requests, bodies in base64, through GET /_requests.

Every HDF5 problem file posted to the "qubo" or "qplib" solver is read whole,
in either mode, and one that breaks the file's rules is refused with status 422
naming the rule, so that a client fault is never dropped without a word: the
"qubo" solver takes the group "/qubo" alone, the "qplib" solver "/qubo",
"/linear" and "/constraints" (with "coeff", "lower" and "upper") and nothing
else. An objective is square and upper triangular; a CSR group holds 32-bit
float values and 32-bit unsigned offsets and columns, columns strictly rising
within a row and inside the matrix; every vector has the length its matrix
gives.

With solve_mode "enumerate" the service answers from the posted problem: a
Matrix Market text, an HDF5 "/qubo" file or a "qplib" file with linear
constraints. It evaluates every assignment (at most 16 variables), keeps the
feasible ones and replies the best as "result" with its constant-free "value",
and the next ones as "others".
"""

import io
import json
from urllib.parse import urlsplit

from server import MAX_ENUMERATED_VARIABLES, NOT_FOUND, Service, serve

BASE = "/sbm"
HDF5_SIGNATURE = b"\x89HDF\r\n\x1a\n"


class Refused(ValueError):
    """A problem file that breaks a rule of the format; the message names it."""


def require(condition, rule):
    if not condition:
        raise Refused(rule)


def read_matrix_market(text):
    lines = text.split("\n")
    n = int(lines[1].split()[0])
    entries = []
    for line in lines[2:]:
        row, col, value = line.split()
        entries.append((int(col) - 1, int(row) - 1, float(value)))
    return n, entries, None


def members(group, names):
    import h5py
    require(isinstance(group, h5py.Group), f"{group.name} is not a group")
    require(set(group.keys()) == set(names),
            f"{group.name} holds {sorted(group.keys())}, not {sorted(names)}")


def dataset(group, name, dtype, ndim):
    """The values of group/name, which must have the type and rank given."""
    import h5py
    import numpy as np
    item = group[name]
    require(isinstance(item, h5py.Dataset), f"{item.name} is not a dataset")
    require(item.dtype == np.dtype(dtype), f"{item.name} holds {item.dtype}, not {dtype}")
    require(item.ndim == ndim, f"{item.name} has {item.ndim} dimensions, not {ndim}")
    return item[()]


def format_of(group):
    fmt = group["data"].attrs.get("format")
    if isinstance(fmt, bytes):
        fmt = fmt.decode()
    return fmt


def read_matrix(group, columns=None, objective=False, formats=("dense", "csr")):
    """The matrix of a "dense" or "csr" group as a float64 array. An objective
    is square (its size read from the group) and has nothing below the
    diagonal; any other matrix needs `columns`, as CSR does not store it."""
    import numpy as np
    require("data" in group, f"{group.name} has no data")
    fmt = format_of(group)
    require(fmt in formats, f"{group.name} has format {fmt!r}, not one of {list(formats)}")
    if fmt == "dense":
        members(group, ["data"])
        dense = dataset(group, "data", "float32", 2).astype(np.float64)
        rows, width = dense.shape
        if objective:
            require(rows == width, f"{group.name} is {rows} x {width}, not square")
            require(not np.tril(dense, -1).any(), f"{group.name} has values below the diagonal")
        else:
            require(width == columns, f"{group.name} has {width} columns, not {columns}")
        return dense
    members(group, ["data", "indptr", "indices"])
    values = dataset(group, "data", "float32", 1)
    indptr = dataset(group, "indptr", "uint32", 1).astype(np.int64)
    indices = dataset(group, "indices", "uint32", 1).astype(np.int64)
    require(len(indptr) >= 1, f"{group.name}/indptr is empty")
    rows = len(indptr) - 1
    if objective:
        columns = rows
    require(len(indices) == len(values),
            f"{group.name} has {len(indices)} columns for {len(values)} values")
    require(indptr[0] == 0 and indptr[-1] == len(values) and np.all(np.diff(indptr) >= 0),
            f"{group.name}/indptr {indptr.tolist()} does not count {len(values)} values")
    dense = np.zeros((rows, columns), dtype=np.float64)
    for r in range(rows):
        cols = indices[indptr[r]:indptr[r + 1]]
        require(np.all(np.diff(cols) > 0),
                f"{group.name} row {r} has columns {cols.tolist()}, not strictly rising")
        require(np.all(cols < columns),
                f"{group.name} row {r} has columns {cols.tolist()} outside {columns}")
        if objective:
            require(np.all(cols >= r), f"{group.name} row {r} has columns {cols.tolist()} "
                                       f"below the diagonal")
        dense[r, cols] = values[indptr[r]:indptr[r + 1]]
    return dense


def read_vector(group, length):
    import numpy as np
    require("data" in group, f"{group.name} has no data")
    require(format_of(group) == "dense", f"{group.name} is not dense")
    members(group, ["data"])
    values = dataset(group, "data", "float32", 1).astype(np.float64)
    require(len(values) == length, f"{group.name} has {len(values)} values, not {length}")
    return values


def read_hdf5(body, solver):
    """(n, entries, rows) of a problem file: the objective's (i, j, value)
    entries with i <= j, and for "qplib" the rows (coefficients, lower, upper)."""
    import h5py
    import numpy as np
    require(solver in ("qubo", "qplib"), f"the {solver} solver takes no HDF5 file")
    with h5py.File(io.BytesIO(body), "r") as f:
        if solver == "qubo":
            members(f, ["qubo"])
            q = read_matrix(f["qubo"], objective=True)
            n = q.shape[0]
            return n, [(i, j, float(q[i, j])) for i in range(n) for j in range(i, n)
                       if q[i, j] != 0], None
        members(f, ["qubo", "linear", "constraints"])
        q = read_matrix(f["qubo"], objective=True) * 0.5  # the objective holds twice each value
        n = q.shape[0]
        q[np.diag_indices(n)] += read_vector(f["linear"], n)
        c = f["constraints"]
        members(c, ["coeff", "lower", "upper"])
        coeff = read_matrix(c["coeff"], columns=n, formats=("csr",))
        m = coeff.shape[0]
        lower = read_vector(c["lower"], m)
        upper = read_vector(c["upper"], m)
        require(not (np.isnan(lower).any() or np.isnan(upper).any()), "a bound is NaN")
        rows = [(coeff[i].tolist(), float(lower[i]), float(upper[i])) for i in range(m)]
        entries = [(i, j, float(q[i, j])) for i in range(n) for j in range(i, n)
                   if q[i, j] != 0]
        return n, entries, rows


def enumerate_reply(problem, others):
    n, entries, rows = problem
    if n > MAX_ENUMERATED_VARIABLES:
        return 400, "too many variables"
    found = []
    for bits in range(1 << n):
        x = [(bits >> i) & 1 for i in range(n)]
        if rows is not None and not all(
                lo - 1e-6 <= sum(a[j] * x[j] for j in range(n)) <= hi + 1e-6
                for a, lo, hi in rows):
            continue
        energy = sum(v * x[i] * x[j] for i, j, v in entries)
        found.append((energy, x))
    if not found:
        return 400, "no result"
    found.sort(key=lambda item: item[0])
    best = found[0]
    reply = {"result": best[1], "value": best[0], "count": 1, "wait": 0.5, "time": 0.25,
             "id": "job-1", "runs": 1, "message": "finished",
             "others": [{"result": x, "value": e, "count": 1} for e, x in found[1:1 + others]]}
    return 200, json.dumps(reply)


class Toshiba(Service):
    defaults = {
        "health_status": 200,
        "solve_status": 200,
        "solve_body": "{}",
        "solve_mode": "canned",
        "others": 2,
    }
    binary_bodies = True

    def handle(self, request):
        settings = request.settings
        if request.method == "GET":
            if request.path == BASE + "/version":
                return 200, json.dumps({"version": "1.2.3"})
            if request.path == BASE + "/healthcheck":
                return settings["health_status"], "health"
            return NOT_FOUND
        if request.method != "POST":
            return NOT_FOUND
        path = urlsplit(request.path).path
        if not path.startswith(BASE + "/solver/"):
            return NOT_FOUND
        solver = path[len(BASE + "/solver/"):]
        if solver == "ising" and not request.body:
            return 200, "{}"  # preflight of a shift solve
        enumerate_mode = settings["solve_mode"] == "enumerate"
        problem = None
        try:
            if request.body.startswith(HDF5_SIGNATURE) or solver == "qplib":
                require(request.body.startswith(HDF5_SIGNATURE),
                        "the qplib solver takes an HDF5 file only")
                problem = read_hdf5(request.body, solver)
            elif enumerate_mode:
                problem = read_matrix_market(request.body.decode())
        except Exception as e:  # a malformed body is the client's fault: say so
            return 422, f"unreadable problem: {e!r}"
        if not enumerate_mode:
            return settings["solve_status"], settings["solve_body"]
        return enumerate_reply(problem, int(settings["others"]))


if __name__ == "__main__":
    serve(Toshiba())
