"""Cloud client of the stand-in: solvers are the stand-in's own."""

from dwave.system import samplers as _samplers


class _Solver:
    def __init__(self, name, num_qubits=None):
        self.name = name
        self.id = name
        if num_qubits is not None:
            self.num_qubits = num_qubits


class Client:
    #: Solvers that `get_solvers` lists: (name, online, supported problem types).
    kind = "any"

    def __init__(self, **settings):
        _samplers.log.append((type(self).__module__ + ".Client", dict(settings)))
        _samplers._check_connection(settings.get("token"), settings.get("endpoint"))
        self.solver = settings.get("solver")

    def get_solvers(self, **filters):
        _samplers.log.append((type(self).__module__ + ".get_solvers", dict(filters)))
        names = []
        for name, online, kind, types in _samplers.SOLVERS:
            if self.kind != "any" and kind != self.kind:
                continue
            if "online" in filters and online != filters["online"]:
                continue
            wanted = filters.get("supported_problem_types__contains")
            if wanted is not None and wanted not in types:
                continue
            names.append(name)
        # An iterator rather than a list: callers must not rely on a list.
        return iter([_Solver(n) for n in names])

    def get_solver(self):
        name = self.solver or _samplers.DEFAULT_QPU_SOLVER
        return _Solver(name, _samplers.graph_of(name)[0])
