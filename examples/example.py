"""The main road end to end: a max-cut objective on a 5-node ring with one extra
chord, written as a polynomial over Binary variables and solved through
`Solver` with the annealing-engine client. The engine here is the local stand-in
of the test suite (127.0.0.1 only, in its own process), which answers from the
posted problem by enumeration; point `client.url` and `client.token` at a real
engine to run the same code there.

The stand-in comes from the package `fake_services` in the checkout's tests/
folder, which must be on the module path: scripts/example.sh puts it there
(PYTHONPATH=build/python:tests)."""

import kestrin
from kestrin.client import VolmoraClient

from fake_services.engine import FakeEngine

print("example: max-cut of a 5-node graph through kestrin.Solver and VolmoraClient, against"
      " the local stand-in engine of the tests (setting client.url and client.token to a real"
      " engine runs the same code there)")

edges = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 0), (0, 2)]
x = [kestrin.BinaryPoly({(i,): 1}) for i in range(5)]

# Minimising -(cut size): an edge is cut when exactly one end is 1 (x_i XOR x_j).
objective = kestrin.BinaryPoly()
for i, j in edges:
    objective -= x[i] ^ x[j]
print("objective:", objective)

engine = FakeEngine()
try:
    engine.set(solve_mode="enumerate", enumerate_limit=4)
    client = VolmoraClient()
    client.url = engine.url
    client.token = "example-token"

    solver = kestrin.Solver(client)
    result = solver.solve(objective)
    print("execution time: %d ms" % solver.execution_time)
    for s in result:
        print("energy %g, cut size %d, assignment %s"
              % (s.energy, -s.energy, dict(sorted(s.values.items()))))
finally:
    engine.stop()
