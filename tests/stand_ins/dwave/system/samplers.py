"""Samplers of the stand-in: answers come from this process.

Problems of up to EXHAUSTIVE_LIMIT variables are enumerated; larger ones get
random starts followed by single-flip descent. Every call is appended to `log`
as (name, arguments) so that tests can look at what a client sent, and the
lists `failures` and `construct_failures` hold exceptions that the next
sampling calls or sampler constructions raise, first one first.
"""

import itertools
import random

import numpy as np

#: (name, arguments) of every call, in order.
log = []
#: Exceptions raised, one per call, by the next sampling calls.
failures = []
#: Exceptions raised, one per call, by the next sampler constructions.
construct_failures = []
#: When set, `info` of the next sample sets is a copy of this dict.
info_override = None
#: When set, `find_clique_embedding` returns what this callable returns.
clique_override = None

EXHAUSTIVE_LIMIT = 12

DEFAULT_QPU_SOLVER = "Stand_in_QPU_1.0"
DEFAULT_HYBRID_SOLVER = "hybrid_binary_quadratic_model_version2"

#: (name, online, kind, supported problem types)
SOLVERS = [
    (DEFAULT_QPU_SOLVER, True, "qpu", ["ising", "qubo"]),
    ("Stand_in_QPU_0.9", False, "qpu", ["ising", "qubo"]),
    (DEFAULT_HYBRID_SOLVER, True, "hybrid", ["bqm"]),
    ("hybrid_discrete_quadratic_model_version1", True, "hybrid", ["dqm"]),
]

#: Hardware graph of every stand-in QPU: a crossbar of m blocks of t chains,
#: qubit q of the crossbar numbered offset + stride * q (so some indices are
#: not qubits), num_qubits indices in all.
CROSSBAR = dict(m=3, t=4, stride=2, offset=1, num_qubits=97)


def reset():
    log.clear()
    failures.clear()
    construct_failures.clear()
    global info_override, clique_override
    info_override = None
    clique_override = None


class SolverAuthenticationError(Exception):
    pass


class RequestTimeout(Exception):
    pass


def _check_connection(token, endpoint):
    if token == "refused":
        raise SolverAuthenticationError("Invalid token or access denied")


# ---------------------------------------------------------------------------
# The crossbar graph: chain (g, k) of block g runs down column g through rows
# 0..g and then along row g through columns g..m-1; in every cell (r, c) with
# r <= c each vertical qubit is coupled to each horizontal one, so every two
# chains meet in some cell.
# ---------------------------------------------------------------------------

def _qubit(spec, g, k, pos):
    m = spec["m"]
    return spec["offset"] + spec["stride"] * ((g * spec["t"] + k) * (m + 1) + pos)


def crossbar_edges(spec):
    m, t = spec["m"], spec["t"]
    edges = []
    for g in range(m):
        for k in range(t):
            for pos in range(m):
                edges.append((_qubit(spec, g, k, pos), _qubit(spec, g, k, pos + 1)))
    for r in range(m):
        for c in range(r, m):
            for k in range(t):
                for k2 in range(t):
                    a = _qubit(spec, c, k, r)                # vertical of block c in row r
                    b = _qubit(spec, r, k2, r + 1 + c - r)   # horizontal of block r in column c
                    if a != b:
                        edges.append((a, b))
    return edges


def crossbar_clique(spec, n):
    """Chains (qubit lists in path order) of a clique of n variables, or None."""
    m, t = spec["m"], spec["t"]
    if n > m * t:
        return None
    blocks = -(-n // t)
    chains = []
    for i in range(n):
        g, k = divmod(i, t)
        chain = [_qubit(spec, g, k, r) for r in range(g + 1)]
        chain += [_qubit(spec, g, k, g + 1 + c - g) for c in range(g, blocks)]
        chains.append(chain)
    return chains


def graph_of(name):
    spec = CROSSBAR
    return spec["num_qubits"], crossbar_edges(spec), spec


# ---------------------------------------------------------------------------
# Sample sets
# ---------------------------------------------------------------------------

class SampleSet:
    def __init__(self, samples, energies, occurrences, info):
        self._samples = samples
        self.data_vectors = {
            "energy": np.array(energies, dtype=float),
            "num_occurrences": np.array(occurrences, dtype=np.int64),
        }
        self.info = info

    def __iter__(self):
        return iter([dict(s) for s in self._samples])

    def __len__(self):
        return len(self._samples)


def _energy(linear, quadratic, state):
    e = 0.0
    for i, c in linear.items():
        e += c * state[i]
    for (i, j), c in quadratic.items():
        e += c * state[i] * state[j]
    return e


def _sample(linear, quadratic, values, reads, best_only, seed):
    variables = sorted(set(linear) | {i for key in quadratic for i in key})
    states = []
    if len(variables) <= EXHAUSTIVE_LIMIT:
        for combo in itertools.product(values, repeat=len(variables)):
            states.append(dict(zip(variables, combo)))
    else:
        rng = random.Random(seed)
        for _ in range(max(reads, 1)):
            state = {v: rng.choice(values) for v in variables}
            improved = True
            while improved:
                improved = False
                for v in variables:
                    before = _energy(linear, quadratic, state)
                    state[v] = values[1] if state[v] == values[0] else values[0]
                    if _energy(linear, quadratic, state) < before - 1e-12:
                        improved = True
                    else:
                        state[v] = values[1] if state[v] == values[0] else values[0]
            states.append(dict(state))
    scored = {}
    for s in states:
        scored.setdefault(tuple(sorted(s.items())), _energy(linear, quadratic, s))
    ranked = sorted(scored.items(), key=lambda kv: kv[1])
    keep = 1 if best_only else max(1, min(reads, len(ranked)))
    ranked = ranked[:keep]
    samples = [dict(key) for key, _ in ranked]
    energies = [e for _, e in ranked]
    occurrences = [1] * len(ranked)
    if not best_only:
        occurrences[0] += max(reads, len(ranked)) - len(ranked)
    return samples, energies, occurrences


class _Sampler:
    kind = "qpu"
    default_solver = DEFAULT_QPU_SOLVER

    def __init__(self, **settings):
        # Logged exactly as passed: tests look at which keywords came, in order.
        log.append((type(self).__name__, dict(settings)))
        if construct_failures:
            raise construct_failures.pop(0)
        _check_connection(settings.get("token"), settings.get("endpoint"))
        self.settings = settings
        solver = settings.get("solver")

        class _SolverInfo:
            pass

        self.solver = _SolverInfo()
        self.solver.id = solver or self.default_solver
        self.solver.name = self.solver.id

    def _call(self, name, arguments, linear, quadratic, values, kwargs):
        log.append((name, dict(arguments, sampler=self, **kwargs)))
        if failures:
            raise failures.pop(0)
        reads = kwargs.get("num_reads", 10)
        samples, energies, occurrences = _sample(linear, quadratic, values, reads,
                                                 self.kind == "hybrid", seed=len(log))
        return SampleSet(samples, energies, occurrences, self._info())

    def sample_qubo(self, Q, **kwargs):
        linear = {i: c for (i, j), c in Q.items() if i == j}
        quadratic = {(i, j): c for (i, j), c in Q.items() if i != j}
        return self._call("sample_qubo", dict(Q=dict(Q)), linear, quadratic, (0, 1), kwargs)

    def sample_ising(self, h=None, J=None, **kwargs):
        return self._call("sample_ising", dict(h=dict(h), J=dict(J)), dict(h), dict(J),
                          (-1, 1), kwargs)

    def _info(self):
        if info_override is not None:
            return dict(info_override)
        return self.default_info()


class DWaveSampler(_Sampler):
    def default_info(self):
        return {"timing": {
            "qpu_sampling_time": 1000.5, "qpu_anneal_time_per_sample": 20.0,
            "qpu_readout_time_per_sample": 100.0, "qpu_access_time": 15999.0,
            "qpu_access_overhead_time": 300.0, "qpu_programming_time": 14000.0,
            "qpu_delay_time_per_sample": 21.0, "total_post_processing_time": 5,
            "post_processing_overhead_time": 6,
        }}

    def to_networkx_graph(self):
        import networkx
        log.append(("to_networkx_graph", dict(solver=self.solver.id)))
        _, edges, spec = graph_of(self.solver.id)
        g = networkx.Graph()
        g.add_edges_from(edges)
        g.graph["crossbar"] = spec
        return g


class LeapHybridSampler(_Sampler):
    kind = "hybrid"
    default_solver = DEFAULT_HYBRID_SOLVER

    def default_info(self):
        return {"run_time": 2500, "charge_time": 3000000, "qpu_access_time": 41000}
