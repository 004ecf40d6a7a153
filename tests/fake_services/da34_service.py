"""A stand-in for the Digital Annealer V3/V4 job service, for the client tests.

Serves, through server.py and under any path prefix, GET .../v1/healthcheck,
POST .../v{3,4}/async/qubo/solve, GET .../v{3,4}/async/jobs and
DELETE .../v{3,4}/async/jobs/result/<id>. A posted job answers
"Running" to its first `running_polls` result requests and then hands over its result:
the `num_solutions` best assignments of the posted problem found by enumeration (at most
16 variables), where the problem is binary_polynomial + penalty_binary_polynomial +
lambda * max(0, g) for every inequality g <= 0. The test changes the replies through
POST /_control (health_status, health_body, solve_status, solve_body, result_body,
running_polls, num_solutions) and reads the requests through GET /_requests.
"""

import itertools
import json
import re
import time

from server import MAX_ENUMERATED_VARIABLES, Service, keyed_term, serve, terms_size, terms_value

NOT_FOUND_JSON = (404, "not found")


DA34_TERM = keyed_term("c", "p")


def result_reply(request, settings):
    objective = request["binary_polynomial"]["terms"]
    penalty = request.get("penalty_binary_polynomial", {}).get("terms")
    inequalities = request.get("inequalities", [])
    n = max([terms_size(objective, DA34_TERM), terms_size(penalty or [], DA34_TERM)] +
            [terms_size(g["terms"], DA34_TERM) for g in inequalities])
    if n > MAX_ENUMERATED_VARIABLES:
        return {"status": "Deleted", "message": "too many variables to enumerate"}
    found = []
    for bits in range(1 << n):
        x = [(bits >> i) & 1 for i in range(n)]
        energy = terms_value(objective, x, DA34_TERM)
        extra = terms_value(penalty, x, DA34_TERM) if penalty is not None else 0.0
        extra += sum(g["lambda"] * max(0.0, terms_value(g["terms"], x, DA34_TERM))
                     for g in inequalities)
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


class DA34Service(Service):
    defaults = {
        "health_status": 200,
        "health_body": "{}",
        "solve_status": 200,
        "solve_body": None,
        "result_body": None,
        "running_polls": 1,
        "num_solutions": 3,
    }

    def __init__(self):
        super().__init__()
        self.jobs = {}
        self.counter = itertools.count(1)

    def reset(self):
        self.jobs.clear()

    def handle(self, request):
        settings, path = request.settings, request.path
        if request.method == "GET":
            if path.endswith("/v1/healthcheck"):
                return settings["health_status"], settings["health_body"]
            if re.search(r"/v[34]/async/jobs$", path):
                with self.lock:
                    listed = [{"job_id": k, "job_status": "Done", "start_time": str(v["start"])}
                              for k, v in self.jobs.items()]
                return 200, {"job_status_list": listed}
        elif request.method == "POST":
            if not re.search(r"/v[34]/async/qubo/solve$", path):
                return NOT_FOUND_JSON
            if settings["solve_body"] is not None:
                return settings["solve_status"], settings["solve_body"]
            job_id = f"job-{next(self.counter)}"
            with self.lock:
                self.jobs[job_id] = {"request": request.text, "polls": 0, "start": time.time()}
            return 200, {"job_id": job_id}
        elif request.method == "DELETE":
            match = re.search(r"/v[34]/async/jobs/result/(.*)$", path)
            if match:
                return self.fetch(match.group(1), settings)
        return NOT_FOUND_JSON

    def fetch(self, job_id, settings):
        with self.lock:
            job = self.jobs.get(job_id)
            if job is not None:
                job["polls"] += 1
        if job is None:
            return 400, {"message": [{"message": "Invalid job ID."}]}
        if job["polls"] <= int(settings["running_polls"]):
            return 200, {"status": "Running"}
        with self.lock:
            self.jobs.pop(job_id, None)
        if settings["result_body"] is not None:
            return 200, settings["result_body"]
        return 200, result_reply(json.loads(job["request"]), settings)


if __name__ == "__main__":
    serve(DA34Service())
