"""A stand-in for the SBM and SQBM+ services, for the client tests.

Serves GET <base>/version, GET <base>/healthcheck and POST <base>/solver/<name>
(base "/sbm") through server.py. The test sets the replies through POST
/_control (health_status, solve_status, solve_body, solve_mode, others) and
reads the recorded requests, bodies in base64, through GET /_requests.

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


def read_matrix_market(text):
    lines = text.split("\n")
    n = int(lines[1].split()[0])
    entries = []
    for line in lines[2:]:
        row, col, value = line.split()
        entries.append((int(col) - 1, int(row) - 1, float(value)))
    return n, entries, None


def read_group(group):
    data = group["data"]
    fmt = data.attrs["format"]
    if isinstance(fmt, bytes):
        fmt = fmt.decode()
    if fmt == "dense":
        return data[()]
    import numpy as np
    indptr, indices, values = group["indptr"][()], group["indices"][()], data[()]
    rows = len(indptr) - 1
    columns = max([rows] + [int(j) + 1 for j in indices])
    dense = np.zeros((rows, columns), dtype=np.float64)
    for r in range(rows):
        for k in range(indptr[r], indptr[r + 1]):
            dense[r, indices[k]] = values[k]
    return dense


def read_hdf5(body):
    import h5py
    with h5py.File(io.BytesIO(body), "r") as f:
        q = read_group(f["qubo"])
        n = q.shape[0]
        rows = None
        scale = 1.0
        if "constraints" in f:
            scale = 0.5  # the qplib objective holds twice the coefficients
            coeff = read_group(f["constraints"]["coeff"]) if f["constraints"]["coeff"]["indptr"].shape[0] > 1 else None
            lower = f["constraints"]["lower"]["data"][()]
            upper = f["constraints"]["upper"]["data"][()]
            rows = []
            for i in range(len(lower)):
                a = [float(coeff[i, j]) if coeff is not None and j < coeff.shape[1] else 0.0
                     for j in range(n)]
                rows.append((a, float(lower[i]), float(upper[i])))
        entries = [(i, j, float(q[i, j]) * scale) for i in range(n) for j in range(i, n)
                   if q[i, j] != 0]
        return n, entries, rows


def enumerate_reply(body, others):
    if body.startswith(b"\x89HDF"):
        n, entries, rows = read_hdf5(body)
    else:
        n, entries, rows = read_matrix_market(body.decode())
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
        if path == BASE + "/solver/ising" and not request.body:
            return 200, "{}"  # preflight of a shift solve
        if settings["solve_mode"] != "enumerate":
            return settings["solve_status"], settings["solve_body"]
        try:
            return enumerate_reply(request.body, int(settings["others"]))
        except Exception as e:  # a malformed body is the client's fault: say so
            return 422, f"unreadable problem: {e!r}"


if __name__ == "__main__":
    serve(Toshiba())
