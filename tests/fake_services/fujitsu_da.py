"""A stand-in for the Digital Annealer API (versions 1 and 2), for the client tests.

Serves, through server.py and under /da:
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
recorded requests; GET /_requests returns them.
"""

import json
import time

from server import MAX_ENUMERATED_VARIABLES, Service, keyed_term, serve, terms_size, terms_value

DA_TERM = keyed_term("coefficient", "polynomials")
LIMIT_BODY = json.dumps({"message": [{"message": "Exceed limit of number of request."}]})
INVALID_ID_BODY = json.dumps({"message": [{"message": "Invalid job ID. Not found."}]})
RESULT_PREFIX = "/da/v2/async/jobs/result/"


def solve(request, limit):
    """The reply to a request body, found by enumeration."""
    if "binary_polynomial" in request:
        terms = request["binary_polynomial"]["terms"]
        n = terms_size(terms, DA_TERM)

        def energy(x):
            return terms_value(terms, x, DA_TERM)
    else:
        rows = [r["qubo_row"] for r in request["qubo_matrix"]["qubo"]]
        n = len(rows)

        def energy(x):
            return sum(rows[i][j] * x[i] * x[j] for i in range(n) for j in range(i, n))
    if n > MAX_ENUMERATED_VARIABLES:
        return 400, json.dumps({"error": {"code": "400", "title": "Bad Request",
                                          "message": "too many variables"}})
    found = sorted(((energy([(b >> i) & 1 for i in range(n)]), b) for b in range(1 << n)),
                   key=lambda item: item[0])
    solutions = [{"energy": e, "frequency": 1,
                  "configuration": {str(i): bool((b >> i) & 1) for i in range(n)}}
                 for e, b in found[:limit]]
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


class DigitalAnnealer(Service):
    defaults = {
        "solve_status": 200,
        "solve_body": None,
        "running_polls": 1,
        "limit": 1 << 16,
        "request_limits": 0,
    }

    def __init__(self):
        super().__init__()
        self.jobs = {}

    def reset(self):
        self.jobs.clear()

    def answer(self, body):
        """(status, reply) of a solve request, or of the request limit."""
        with self.lock:
            if self.state["request_limits"] > 0:
                self.state["request_limits"] -= 1
                return 429, LIMIT_BODY
            canned = self.state["solve_body"]
            status = self.state["solve_status"]
            limit = int(self.state["limit"])
        if canned is not None:
            return status, canned
        return solve(json.loads(body), limit)

    def handle(self, request):
        path = request.path
        if request.method == "GET":
            if path == "/da/v1/healthcheck":
                return 200, "{}"
            if path == "/da/v2/async/jobs":
                with self.lock:
                    listed = [{"job_id": k,
                               "job_status": "Done" if j["polls"] <= 0 else "Running",
                               "start_time": j["start"]} for k, j in self.jobs.items()]
                return 200, json.dumps({"job_status_list": listed})
        elif request.method == "POST":
            if path == "/da/v1/qubo/solve":
                return self.answer(request.text)
            if path == "/da/v2/async/qubo/solve":
                return self.submit(request.text)
        elif request.method == "DELETE" and path.startswith(RESULT_PREFIX):
            return self.fetch(path[len(RESULT_PREFIX):])
        return 404, "{}"

    def submit(self, body):
        status, reply = self.answer(body)
        if status != 200:
            return status, reply
        with self.lock:
            job_id = "job-%d" % len(self.requests)
            self.jobs[job_id] = {"polls": int(self.state["running_polls"]), "reply": reply,
                                 "start": "%012.3f" % time.time()}
        return 200, json.dumps({"job_id": job_id})

    def fetch(self, job_id):
        with self.lock:
            job = self.jobs.get(job_id)
            if job is None:
                return 404, INVALID_ID_BODY
            if job["polls"] > 0:
                job["polls"] -= 1
                return 200, json.dumps({"status": "Running"})
            del self.jobs[job_id]
        reply = json.loads(job["reply"])
        reply["status"] = "Deleted"
        return 200, json.dumps(reply)


if __name__ == "__main__":
    serve(DigitalAnnealer())
