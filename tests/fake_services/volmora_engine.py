"""A stand-in for the annealing engine, for the client tests.

Serves GET /v1/health and POST /v1/solve on 127.0.0.1 only, on a free port that
it prints as its first line of output. The test controls the replies through
POST /_control (a JSON object: health_status, health_body, solve_status,
solve_body, solve_delay) and reads the last requests through GET /_requests.
With solve_mode "enumerate" the engine answers from the posted problem itself:
it evaluates objective plus weighted constraint penalties on every assignment
(at most 16 variables) and replies the enumerate_limit best ones, each repeated
`repeat` times, with energies unless omit_energies is set.
It exits when told to (/_quit), when its parent goes away, or after an idle
minute, so that it can never outlive a test run for long.
"""

import gzip
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_DELAY = 20.0
IDLE_LIMIT = 60.0

state = {
    "health_status": 200,
    "health_body": '{"version":"1.0.0"}',
    "solve_status": 200,
    "solve_body": "{}",
    "solve_delay": 0.0,
    "solve_mode": "canned",
    "enumerate_limit": 1 << 16,
    "repeat": 1,
    "omit_energies": False,
}
MAX_ENUMERATED_VARIABLES = 16


def term_list_value(terms, x):
    total = 0.0
    for term in terms:
        if isinstance(term, list):
            coef = term[-1]
            for i in term[:-1]:
                coef *= x[i]
            total += coef
        else:
            total += term
    return total


def term_list_size(terms):
    return max((i + 1 for t in terms if isinstance(t, list) for i in t[:-1]), default=0)


def enumerate_reply(body, settings):
    """The best assignments of the posted problem, penalties included."""
    request = json.loads(body)
    constraints = request.get("constraints", [])
    if "matrix" in request:
        rows = request["matrix"]
        n = len(rows)

        def objective(x):
            return sum(rows[i][k] * x[i] * x[i + k] for i in range(n)
                       for k in range(len(rows[i]))) + request.get("constant", 0)
    else:
        poly = request["polynomial"]
        n = term_list_size(poly)

        def objective(x):
            return term_list_value(poly, x)
    for c in constraints:
        n = max(n, term_list_size(c["penalty"]))
    if n > MAX_ENUMERATED_VARIABLES:
        return 400, json.dumps({"error": "too many variables to enumerate"})
    found = []
    for bits in range(1 << n):
        x = [(bits >> i) & 1 for i in range(n)]
        energy = objective(x) + sum(c["multiplier"] * term_list_value(c["penalty"], x)
                                    for c in constraints)
        found.append((energy, x))
    found.sort(key=lambda item: item[0])
    found = found[:int(settings["enumerate_limit"])] * int(settings["repeat"])
    reply = {"spins": [x for _, x in found], "execution_time": {"annealing_time": 12.5}}
    if not settings["omit_energies"]:
        reply["energies"] = [e for e, _ in found]
    return 200, json.dumps(reply)
requests = []
lock = threading.Lock()
last_activity = time.monotonic()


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
        data = self.rfile.read(length) if length else b""
        if self.headers.get("Content-Encoding") == "gzip":
            data = gzip.decompress(data)
        return data.decode("utf-8")

    def _record(self, body=""):
        with lock:
            requests.append({
                "method": self.command,
                "path": self.path,
                "authorization": self.headers.get("Authorization", ""),
                "user_agent": self.headers.get("User-Agent", ""),
                "content_encoding": self.headers.get("Content-Encoding", ""),
                "body": body,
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
        if self.path == "/v1/health":
            with lock:
                status, body = state["health_status"], state["health_body"]
            self._reply(status, body)
        else:
            self._reply(404, "not found", "text/plain")

    def do_POST(self):
        self._touch()
        body = self._body()
        if self.path == "/_control":
            with lock:
                state.update(json.loads(body))
                requests.clear()
            self._reply(200, "{}")
            return
        if self.path == "/_quit":
            self._reply(200, "{}")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        self._record(body)
        if self.path == "/v1/solve":
            with lock:
                status, reply = state["solve_status"], state["solve_body"]
                delay = min(float(state["solve_delay"]), MAX_DELAY)
                settings = dict(state)
            time.sleep(delay)
            if settings["solve_mode"] == "enumerate":
                status, reply = enumerate_reply(body, settings)
            self._reply(status, reply)
        else:
            self._reply(404, "not found", "text/plain")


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
