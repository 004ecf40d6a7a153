"""A small model end to end: a max-cut objective on a 5-node ring with one extra
chord, written as a polynomial over Binary variables, turned into its QUBO and
Ising matrices, and solved exactly by enumeration."""

import itertools

import kestrin

edges = [(0, 1), (1, 2), (2, 3), (3, 4), (4, 0), (0, 2)]
n = 5
x = [kestrin.BinaryPoly({(i,): 1}) for i in range(n)]

# Minimising -(cut size): an edge is cut when exactly one end is 1 (x_i XOR x_j).
objective = kestrin.BinaryPoly()
for i, j in edges:
    objective -= x[i] ^ x[j]
print("objective:", objective)

qubo, constant = kestrin.convert_to_matrix(objective)
print("QUBO matrix (constant %g):" % constant)
print(qubo)
ising, ising_constant = qubo.to_IsingMatrix()
print("Ising matrix (constant %g):" % ising_constant)
print(ising)

best = min(itertools.product([0, 1], repeat=n), key=lambda q: qubo.evaluate(list(q)))
energy = qubo.evaluate(list(best)) + constant
spins = [2 * v - 1 for v in best]
assert abs(ising.evaluate(spins) + ising_constant - energy) < 1e-9
print("best assignment:", dict(enumerate(best)), "energy:", energy, "cut size:", -energy)
