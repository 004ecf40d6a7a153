"""A stand-in for the SBM and SQBM+ services, for the client tests.

Serves GET <base>/version, GET <base>/healthcheck and POST <base>/solver/<name>
on 127.0.0.1 only (base "/sbm"), on a free port that it prints as its first
line of output. The test sets the replies through POST /_control (health_status,
solve_status, solve_body, solve_mode) and reads the recorded requests, bodies in
base64, through GET /_requests.

With solve_mode "enumerate" the service answers from the posted problem: a
Matrix Market text, an HDF5 "/qubo" file or a "qplib" file with linear
constraints. It evaluates every assignment (at most 16 variables), keeps the
feasible ones and replies the best as "result" with its constant-free "value",
and the next ones as "others".
It exits when told to (/_quit), when its parent goes away, or after an idle
minute.
"""

import base64
import io
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

BASE = "/sbm"
IDLE_LIMIT = 60.0
MAX_VARIABLES = 16
DEFAULTS = {
    "health_status": 200,
    "solve_status": 200,
    "solve_body": "{}",
    "solve_mode": "canned",
    "others": 2,
}
state = dict(DEFAULTS)
requests = []
lock = threading.Lock()
last_activity = time.monotonic()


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
    if n > MAX_VARIABLES:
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


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body, content_type="application/json"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def _record(self, body=b""):
        with lock:
            requests.append({
                "method": self.command,
                "path": self.path,
                "authorization": self.headers.get("Authorization", ""),
                "content_type": self.headers.get("Content-Type", ""),
                "body": base64.b64encode(body).decode(),
            })

    def _touch(self):
        global last_activity
        with lock:
            last_activity = time.monotonic()

    def do_GET(self):
        self._touch()
        if self.path == "/_requests":
            with lock:
                self._reply(200, json.dumps(requests))
            return
        self._record()
        if self.path == BASE + "/version":
            self._reply(200, json.dumps({"version": "1.2.3"}))
        elif self.path == BASE + "/healthcheck":
            with lock:
                status = state["health_status"]
            self._reply(status, "health")
        else:
            self._reply(404, "not found", "text/plain")

    def do_POST(self):
        self._touch()
        body = self._body()
        if self.path == "/_control":
            with lock:
                state.clear()
                state.update(DEFAULTS)
                state.update(json.loads(body))
                requests.clear()
            self._reply(200, "{}")
            return
        if self.path == "/_quit":
            self._reply(200, "{}")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        self._record(body)
        path = urlsplit(self.path).path
        if not path.startswith(BASE + "/solver/"):
            self._reply(404, "not found", "text/plain")
            return
        if path == BASE + "/solver/ising" and not body:
            self._reply(200, "{}")  # preflight of a shift solve
            return
        with lock:
            settings = dict(state)
        status, reply = settings["solve_status"], settings["solve_body"]
        if settings["solve_mode"] == "enumerate":
            try:
                status, reply = enumerate_reply(body, int(settings["others"]))
            except Exception as e:  # a malformed body is the client's fault: say so
                status, reply = 422, f"unreadable problem: {e!r}"
        self._reply(status, reply)


def watchdog(server, parent):
    while True:
        time.sleep(0.5)
        with lock:
            idle = time.monotonic() - last_activity
        if os.getppid() != parent or idle > IDLE_LIMIT:
            server.shutdown()
            return


def main():
    parent = os.getppid()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=watchdog, args=(server, parent), daemon=True).start()
    server.serve_forever(poll_interval=0.2)
    server.server_close()


if __name__ == "__main__":
    sys.exit(main())
