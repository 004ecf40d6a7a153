"""Runner classes of the stand-in package.

``run`` takes the problem as a dict from tuples of spin indices to coefficients
(no constant term), honours ``group_list`` (each group holds exactly one spin at
-1, the value 1 of its binary variable) and returns every assignment of the
lowest energy, with the shots shared among them, and a timing report.

Every construction and every call is recorded in ``log`` so that the tests can
look at what the clients sent.
"""

import itertools

log = []

MAX_VARIABLES = 20


def _energy(problem, spins):
    total = 0.0
    for key, coefficient in problem.items():
        product = coefficient
        for index in key:
            product *= spins[index]
        total += product
    return total


def _feasible(spins, group_list):
    return all(sum(1 for i in group if spins[i] == -1) == 1 for group in group_list)


class _Runner:
    timing_keys = ()

    def __init__(self):
        self.reps = None
        self.shots = None

    def _settings(self):
        return {"reps": self.reps, "shots": self.shots}

    def run(self, problem, initial, parameters=None, group_list=None, init_ones=None):
        group_list = group_list or []
        log.append(
            {
                "call": "run",
                "runner": self,
                "problem": dict(problem),
                "initial": initial,
                "parameters": parameters,
                "group_list": [list(g) for g in group_list],
                "init_ones": init_ones,
                "settings": self._settings(),
            }
        )
        indices = [i for key in problem for i in key] + [i for g in group_list for i in g]
        n = max(indices) + 1 if indices else 0
        if n > MAX_VARIABLES:
            raise ValueError("the stand-in runner enumerates at most %d variables" % MAX_VARIABLES)
        best = []
        best_energy = None
        for spins in itertools.product((1, -1), repeat=n):
            if not _feasible(spins, group_list):
                continue
            e = _energy(problem, spins)
            if best_energy is None or e < best_energy - 1e-9:
                best, best_energy = [list(spins)], e
            elif abs(e - best_energy) <= 1e-9:
                best.append(list(spins))
        shots = int(self.shots or 1)
        counts = [(spins, max(1, shots // len(best))) for spins in best]
        tune, measure = self.timing_keys
        timing = {
            "tune_total_time": 0.5,
            "tune_classical_opt_time": 0.125,
            "measure_total_time": 0.25,
            tune: 0.0625,
            measure: 0.03125,
        }
        return counts, timing


class QiskitRunner(_Runner):
    timing_keys = ("tune_machine_running_time", "measure_machine_running_time")

    def __init__(self, token=None):
        super().__init__()
        self.token = token
        self.device = None
        self.backend_name = None
        log.append({"call": "QiskitRunner", "runner": self, "token": token})

    def _settings(self):
        return {
            "device": self.device,
            "backend_name": self.backend_name,
            "reps": self.reps,
            "shots": self.shots,
        }


class QulacsRunner(_Runner):
    timing_keys = ("tune_qulacs_running_time", "measure_qulacs_running_time")

    def __init__(self):
        super().__init__()
        log.append({"call": "QulacsRunner", "runner": self})
