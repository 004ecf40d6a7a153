"""Clique embedding of the stand-in graphs (see dwave.system.samplers.crossbar)."""

from dwave.system import samplers as _samplers


def find_clique_embedding(n, g):
    _samplers.log.append(("find_clique_embedding", dict(n=n)))
    override = _samplers.clique_override
    if override is not None:
        return override(n, g)
    spec = g.graph.get("crossbar")
    if spec is None:
        return {}
    chains = _samplers.crossbar_clique(spec, n)
    if chains is None:
        return {}
    return {v: chain for v, chain in enumerate(chains)}
