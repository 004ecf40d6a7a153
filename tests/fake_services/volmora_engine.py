"""A stand-in for the annealing engine, for the client tests.

Serves GET /v1/health and POST /v1/solve through server.py. The test controls
the replies through POST /_control (a JSON object of `Engine.defaults` keys)
and reads the last requests through GET /_requests.
With solve_mode "enumerate" the engine answers from the posted problem itself:
it evaluates objective plus weighted constraint penalties on every assignment
(at most 16 variables) and replies the enumerate_limit best ones, each repeated
`repeat` times, with energies unless omit_energies is set.
"""

import json
import time

from server import MAX_ENUMERATED_VARIABLES, NOT_FOUND, Service, serve, terms_size, terms_value

MAX_DELAY = 20.0


def engine_term(term):
    """A term is a list of variable indices ending with the coefficient, or a number."""
    return (term[-1], term[:-1]) if isinstance(term, list) else (term, [])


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
        n = terms_size(poly, engine_term)

        def objective(x):
            return terms_value(poly, x, engine_term)
    for c in constraints:
        n = max(n, terms_size(c["penalty"], engine_term))
    if n > MAX_ENUMERATED_VARIABLES:
        return 400, json.dumps({"error": "too many variables to enumerate"})
    found = []
    for bits in range(1 << n):
        x = [(bits >> i) & 1 for i in range(n)]
        energy = objective(x) + sum(c["multiplier"] * terms_value(c["penalty"], x, engine_term)
                                    for c in constraints)
        found.append((energy, x))
    found.sort(key=lambda item: item[0])
    found = found[:int(settings["enumerate_limit"])] * int(settings["repeat"])
    reply = {"spins": [x for _, x in found], "execution_time": {"annealing_time": 12.5}}
    if not settings["omit_energies"]:
        reply["energies"] = [e for e, _ in found]
    return 200, json.dumps(reply)


class Engine(Service):
    defaults = {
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

    def handle(self, request):
        settings = request.settings
        if request.method == "GET" and request.path == "/v1/health":
            return settings["health_status"], settings["health_body"]
        if request.method == "POST" and request.path == "/v1/solve":
            time.sleep(min(float(settings["solve_delay"]), MAX_DELAY))
            if settings["solve_mode"] == "enumerate":
                return enumerate_reply(request.text, settings)
            return settings["solve_status"], settings["solve_body"]
        return NOT_FOUND


if __name__ == "__main__":
    serve(Engine())
