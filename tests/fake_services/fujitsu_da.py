"""A stand-in for the Digital Annealer API (versions 1 and 2), for the client tests.

Serves, under /da on 127.0.0.1 only (a free port, printed as the first line of
output):
  GET    /da/v1/healthcheck
  POST   /da/v1/qubo/solve            synchronous solve
  POST   /da/v2/async/qubo/solve      submits a job, replies {"job_id": ...}
  GET    /da/v2/async/jobs            the job list
  DELETE /da/v2/async/jobs/result/ID  "Running" for the first `running_polls`
                                      fetches, then the result with status
                                      "Deleted" (the job is removed)
Problems are solved by enumeration (at most 16 variables): the reply lists the
`limit` best assignments. POST /_control sets the behaviour (solve_status and
solve_body for a canned reply, running_polls, limit, request_limits: the
number of solve requests answered with the request-limit error) and forgets the
recorded requests; GET /_requests returns them. It exits when told to (/_quit),
when its parent goes away, or after an idle minute.
"""

import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

IDLE_LIMIT = 60.0
MAX_VARIABLES = 16
LIMIT_BODY = json.dumps({"message": [{"message": "Exceed limit of number of request."}]})
INVALID_ID_BODY = json.dumps({"message": [{"message": "Invalid job ID. Not found."}]})

DEFAULTS = {
    "solve_status": 200,
    "solve_body": None,
    "running_polls": 1,
    "limit": 1 << 16,
    "request_limits": 0,
}
state = dict(DEFAULTS)
jobs = {}
requests = []
lock = threading.Lock()
last_activity = time.monotonic()


def solve(request):
    """The reply to a request body, found by enumeration."""
    if "binary_polynomial" in request:
        terms = request["binary_polynomial"]["terms"]
        n = max((i + 1 for t in terms for i in t.get("polynomials", [])), default=0)

        def energy(x):
            total = 0.0
            for t in terms:
                value = t["coefficient"]
                for i in t.get("polynomials", []):
                    value *= x[i]
                total += value
            return total
    else:
        rows = [r["qubo_row"] for r in request["qubo_matrix"]["qubo"]]
        n = len(rows)

        def energy(x):
            return sum(rows[i][j] * x[i] * x[j] for i in range(n) for j in range(i, n))
    if n > MAX_VARIABLES:
        return 400, json.dumps({"error": {"code": "400", "title": "Bad Request",
                                          "message": "too many variables"}})
    found = sorted(((energy([(b >> i) & 1 for i in range(n)]), b) for b in range(1 << n)),
                   key=lambda item: item[0])
    solutions = [{"energy": e, "frequency": 1,
                  "configuration": {str(i): bool((b >> i) & 1) for i in range(n)}}
                 for e, b in found[:int(state["limit"])]]
    (variant, parameters), = [(k, v) for k, v in request.items()
                              if k not in ("binary_polynomial", "qubo_matrix")]
    echo = {k: json.dumps(v) for k, v in parameters.items()}
    echo["variant"] = variant
    return 200, json.dumps({
        "qubo_solution": {"result_status": True, "solutions": solutions,
                          "timing": {"cpu_time": "5", "queue_time": 2, "solve_time": "12",
                                     "total_elapsed_time": "20",
                                     "detailed": {"anneal_time": "3"}}},
        "status": "Done", "solver_input_parameters": echo})


def answer(body):
    """(status, reply) of a solve request, or of the request limit."""
    with lock:
        if state["request_limits"] > 0:
            state["request_limits"] -= 1
            return 429, LIMIT_BODY
        canned = state["solve_body"]
        status = state["solve_status"]
    if canned is not None:
        return status, canned
    return solve(json.loads(body))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body):
        data = body.encode("utf-8")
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
            requests.append({
                "method": self.command, "path": self.path, "body": body,
                "api_key": self.headers.get("X-Api-Key", ""),
                "accept": self.headers.get("Accept", ""),
                "accept_encoding": self.headers.get("Accept-Encoding", ""),
            })

    def do_GET(self):
        if self.path == "/_requests":
            with lock:
                self._reply(200, json.dumps(requests))
            return
        self._record()
        if self.path == "/da/v1/healthcheck":
            self._reply(200, "{}")
        elif self.path == "/da/v2/async/jobs":
            with lock:
                listed = [{"job_id": k, "job_status": "Done" if j["polls"] <= 0 else "Running",
                           "start_time": j["start"]} for k, j in jobs.items()]
            self._reply(200, json.dumps({"job_status_list": listed}))
        else:
            self._reply(404, "{}")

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
        self._record(body)
        if self.path == "/da/v1/qubo/solve":
            self._reply(*answer(body))
        elif self.path == "/da/v2/async/qubo/solve":
            status, reply = answer(body)
            if status != 200:
                self._reply(status, reply)
                return
            with lock:
                job_id = "job-%d" % len(requests)
                jobs[job_id] = {"polls": int(state["running_polls"]), "reply": reply,
                                "start": "%012.3f" % time.time()}
            self._reply(200, json.dumps({"job_id": job_id}))
        else:
            self._reply(404, "{}")

    def do_DELETE(self):
        self._record()
        prefix = "/da/v2/async/jobs/result/"
        if not self.path.startswith(prefix):
            self._reply(404, "{}")
            return
        with lock:
            job = jobs.get(self.path[len(prefix):])
            if job is not None and job["polls"] > 0:
                job["polls"] -= 1
                reply = json.dumps({"status": "Running"})
            elif job is not None:
                del jobs[self.path[len(prefix):]]
                reply = json.loads(job["reply"])
                reply["status"] = "Deleted"
                reply = json.dumps(reply)
            else:
                reply = None
        if reply is None:
            self._reply(404, INVALID_ID_BODY)
        else:
            self._reply(200, reply)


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
