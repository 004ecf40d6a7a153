"""A stand-in for the Hitachi CMOS annealing service, for the client tests.

Serves POST <base>/solve on 127.0.0.1 only, on a free port that it prints as its
first line of output. A POST with an empty body is the client's reachability
request and gets probe_status / probe_body; a POST with a problem gets
solve_status / solve_body in "canned" mode, or an answer computed from the
posted model:
  - "all_up": one solution in which every spin of the model is +1;
  - "anneal": the best configurations found for the posted Ising model
    (exhaustive up to 14 spins, else simulated annealing with a fixed seed),
    one solution per num_executions, with energies.
The test controls the replies through POST /_control and reads the requests
through GET /_requests. The process exits when told to (/_quit), when its
parent goes away, or after an idle minute.
"""

import json
import math
import os
import random
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

IDLE_LIMIT = 60.0
MAX_EXHAUSTIVE_SPINS = 14
ANNEAL_SWEEPS = 400

DEFAULTS = {
    "probe_status": 200,
    "probe_body": "{}",
    "solve_status": 200,
    "solve_body": "{}",
    "solve_mode": "canned",
    "execution_time": 1500000,
}
state = dict(DEFAULTS)
requests = []
lock = threading.Lock()
last_activity = time.monotonic()


def read_model(request):
    """Fields (site -> h) and couplings ((site, site) -> J) of a posted body."""
    fields, couplings = {}, {}
    for x1, y1, x2, y2, c in request.get("model", []):
        a, b = 512 * x1 + y1, 512 * x2 + y2
        if a == b:
            fields[a] = fields.get(a, 0.0) + c
        else:
            key = (min(a, b), max(a, b))
            couplings[key] = couplings.get(key, 0.0) + c
    sites = sorted(set(fields) | {s for pair in couplings for s in pair})
    return sites, fields, couplings


def energy_of(spin, fields, couplings):
    return (sum(h * spin[a] for a, h in fields.items())
            + sum(j * spin[a] * spin[b] for (a, b), j in couplings.items()))


def exhaustive(sites, fields, couplings):
    best = None
    for bits in range(1 << len(sites)):
        spin = {s: 1 if (bits >> k) & 1 else -1 for k, s in enumerate(sites)}
        e = energy_of(spin, fields, couplings)
        if best is None or e < best[0] - 1e-12:
            best = (e, spin)
    return best


def anneal(sites, fields, couplings, seed):
    rng = random.Random(seed)
    neighbours = {s: [] for s in sites}
    for (a, b), j in couplings.items():
        neighbours[a].append((b, j))
        neighbours[b].append((a, j))
    spin = {s: rng.choice((-1, 1)) for s in sites}
    scale = max([abs(v) for v in fields.values()] + [abs(v) for v in couplings.values()] + [1.0])
    for sweep in range(ANNEAL_SWEEPS):
        t = scale * 2.0 * (0.001 / 2.0) ** (sweep / (ANNEAL_SWEEPS - 1))
        for s in sites:
            local = fields.get(s, 0.0) + sum(j * spin[o] for o, j in neighbours[s])
            delta = -2.0 * spin[s] * local
            if delta <= 0 or rng.random() < math.exp(-delta / t):
                spin[s] = -spin[s]
    return energy_of(spin, fields, couplings), spin


def computed_reply(body, settings):
    request = json.loads(body)
    sites, fields, couplings = read_model(request)
    runs = int(request.get("num_executions", 1))
    solutions = []
    if settings["solve_mode"] == "all_up":
        spin = {s: 1 for s in sites}
        solutions.append((energy_of(spin, fields, couplings), spin))
    elif len(sites) <= MAX_EXHAUSTIVE_SPINS:
        solutions = [exhaustive(sites, fields, couplings)] * runs
    else:
        solutions = [anneal(sites, fields, couplings, seed) for seed in range(runs)]
    result = {
        "energies": [e for e, _ in solutions],
        "spins": [[[s // 512, s % 512, v] for s, v in spin.items()] for _, spin in solutions],
        "execution_time": settings["execution_time"],
    }
    return 200, json.dumps({"job_id": "fake-job", "status": 0, "result": result})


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
        return (self.rfile.read(length) if length else b"").decode("utf-8")

    def _touch(self):
        global last_activity
        with lock:
            last_activity = time.monotonic()

    def do_GET(self):
        self._touch()
        if self.path == "/_requests":
            with lock:
                self._reply(200, json.dumps(requests))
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
        with lock:
            requests.append({"path": self.path, "body": body,
                             "authorization": self.headers.get("Authorization", ""),
                             "content_type": self.headers.get("Content-Type", "")})
            settings = dict(state)
        if not self.path.endswith("/solve"):
            self._reply(404, "not found", "text/plain")
        elif body == "":
            self._reply(settings["probe_status"], settings["probe_body"])
        elif settings["solve_mode"] == "canned":
            self._reply(settings["solve_status"], settings["solve_body"])
        else:
            self._reply(*computed_reply(body, settings))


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
