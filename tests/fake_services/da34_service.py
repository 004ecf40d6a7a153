"""A stand-in for the Digital Annealer V3/V4 job service, for the client tests.

Serves, under any path prefix, GET .../v1/healthcheck, POST .../v{3,4}/async/qubo/solve,
GET .../v{3,4}/async/jobs and DELETE .../v{3,4}/async/jobs/result/<id> on 127.0.0.1
only, on a free port that it prints as its first line of output. A posted job answers
"Running" to its first `running_polls` result requests and then hands over its result:
the `num_solutions` best assignments of the posted problem found by enumeration (at most
16 variables), where the problem is binary_polynomial + penalty_binary_polynomial +
lambda * max(0, g) for every inequality g <= 0. The test changes the replies through
POST /_control (health_status, health_body, solve_status, solve_body, result_body,
running_polls, num_solutions) and reads the requests through GET /_requests.
It exits when told to (/_quit), when its parent goes away, or after an idle minute.
"""

import itertools
import json
import os
import re
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

IDLE_LIMIT = 60.0
MAX_ENUMERATED_VARIABLES = 16
DEFAULTS = {
    "health_status": 200,
    "health_body": "{}",
    "solve_status": 200,
    "solve_body": None,
    "result_body": None,
    "running_polls": 1,
    "num_solutions": 3,
}

state = dict(DEFAULTS)
requests = []
jobs = {}
counter = itertools.count(1)
lock = threading.Lock()
last_activity = time.monotonic()


def terms_value(terms, x):
    total = 0.0
    for t in terms:
        value = t["c"]
        for i in t.get("p", []):
            value *= x[i]
        total += value
    return total


def terms_size(terms):
    return max((i + 1 for t in terms for i in t.get("p", [])), default=0)


def result_reply(request, settings):
    objective = request["binary_polynomial"]["terms"]
    penalty = request.get("penalty_binary_polynomial", {}).get("terms")
    inequalities = request.get("inequalities", [])
    n = max([terms_size(objective), terms_size(penalty or [])] +
            [terms_size(g["terms"]) for g in inequalities])
    if n > MAX_ENUMERATED_VARIABLES:
        return {"status": "Deleted", "message": "too many variables to enumerate"}
    found = []
    for bits in range(1 << n):
        x = [(bits >> i) & 1 for i in range(n)]
        energy = terms_value(objective, x)
        extra = terms_value(penalty, x) if penalty is not None else 0.0
        extra += sum(g["lambda"] * max(0.0, terms_value(g["terms"], x)) for g in inequalities)
        found.append((energy + extra, energy, extra, x))
    found.sort(key=lambda item: item[0])
    solutions = []
    for _, energy, extra, x in found[:int(settings["num_solutions"])]:
        solution = {"energy": energy, "frequency": 1,
                    "configuration": {str(i): bool(v) for i, v in enumerate(x)}}
        if penalty is not None:
            solution["penalty_energy"] = extra
        solutions.append(solution)
    progress = [{"energy": s["energy"], "time": 0.25 * (k + 1)} for k, s in enumerate(solutions)]
    return {"status": "Deleted", "qubo_solution": {
        "result_status": True, "solutions": solutions, "progress": progress,
        "timing": {"solve_time": "12", "total_elapsed_time": 15}}}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body):
        data = body.encode("utf-8") if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return (self.rfile.read(length) if length else b"").decode("utf-8")

    def _record(self, body=""):
        global last_activity
        with lock:
            last_activity = time.monotonic()
            requests.append({"method": self.command, "path": self.path,
                             "api_key": self.headers.get("X-Api-Key", ""),
                             "accept": self.headers.get("Accept", ""), "body": body})
            return dict(state)

    def do_GET(self):
        if self.path == "/_requests":
            with lock:
                self._reply(200, json.dumps(requests))
            return
        settings = self._record()
        if self.path.endswith("/v1/healthcheck"):
            self._reply(settings["health_status"], settings["health_body"])
        elif re.search(r"/v[34]/async/jobs$", self.path):
            with lock:
                listed = [{"job_id": k, "job_status": "Done", "start_time": str(v["start"])}
                          for k, v in jobs.items()]
            self._reply(200, {"job_status_list": listed})
        else:
            self._reply(404, "not found")

    def do_POST(self):
        body = self._body()
        if self.path == "/_control":
            with lock:
                state.clear()
                state.update(DEFAULTS)
                state.update(json.loads(body))
                requests.clear()
                jobs.clear()
            self._reply(200, "{}")
            return
        if self.path == "/_quit":
            self._reply(200, "{}")
            threading.Thread(target=self.server.shutdown, daemon=True).start()
            return
        settings = self._record(body)
        if not re.search(r"/v[34]/async/qubo/solve$", self.path):
            self._reply(404, "not found")
        elif settings["solve_body"] is not None:
            self._reply(settings["solve_status"], settings["solve_body"])
        else:
            job_id = f"job-{next(counter)}"
            with lock:
                jobs[job_id] = {"request": body, "polls": 0, "start": time.time()}
            self._reply(200, {"job_id": job_id})

    def do_DELETE(self):
        settings = self._record()
        match = re.search(r"/v[34]/async/jobs/result/(.*)$", self.path)
        if not match:
            self._reply(404, "not found")
            return
        with lock:
            job = jobs.get(match.group(1))
            if job is not None:
                job["polls"] += 1
        if job is None:
            self._reply(400, {"message": [{"message": "Invalid job ID."}]})
        elif job["polls"] <= int(settings["running_polls"]):
            self._reply(200, {"status": "Running"})
        else:
            with lock:
                jobs.pop(match.group(1), None)
            if settings["result_body"] is not None:
                self._reply(200, settings["result_body"])
            else:
                self._reply(200, result_reply(json.loads(job["request"]), settings))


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
