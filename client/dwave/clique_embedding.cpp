// Clique embedding through the D-Wave packages, for solvers without built-in
// graph data.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <map>
#include <stdexcept>
#include <string>

#include "client/dwave/dwave_client.hpp"
#include "client/dwave/graph_cache.hpp"
#include "client/dwave/ocean_bridge.hpp"
#include "client/python/python_interpreter.hpp"

namespace libtarro::client::dwave {

namespace {

/// token, endpoint, proxy and solver exactly as the client holds them (no
/// token routing here).
py::dict Settings(DWaveSamplerClient const& client) {
    py::dict kwargs;
    kwargs["token"] = ToPython(client.token.get());
    kwargs["endpoint"] = ToPython(client.url.get());
    kwargs["proxy"] = ToPython(client.proxy.get());
    kwargs["solver"] = ToPython(client.solver.get());
    return kwargs;
}

}  // namespace

std::uint64_t GetSolverQubitCount(DWaveSamplerClient const& client) {
    py::module_ cloud = py::module_::import("dwave.cloud");
    py::dict kwargs = Settings(client);
    py::object connection = cloud.attr("Client")(**kwargs);
    return connection.attr("get_solver")().attr("num_qubits").cast<std::uint64_t>();
}

void FindCliqueEmbedding(chain_embedding::Embedding& e, DWaveSamplerClient const& client,
                         std::uint64_t n) {
    std::uint64_t const c = GetSolverQubitCount(client);
    e.qubit_to_variable.assign(c, -1);
    e.chains.clear();
    e.chains.reserve(n);
    e.chain_edges.clear();
    e.chain_edges.reserve(n);
    e.qubits.assign(c, {});
    e.interactions.assign(n, std::vector<std::vector<chain_embedding::QubitPair>>(n));

    py::module_ samplers = py::module_::import("dwave.system.samplers");
    py::dict kwargs = Settings(client);
    py::object graph = samplers.attr("DWaveSampler")(**kwargs).attr("to_networkx_graph")();
    py::object found =
        py::module_::import("minorminer.busclique").attr("find_clique_embedding")(n, graph);
    std::map<std::uint32_t, std::vector<std::uint32_t>> chains;
    for (auto item : py::dict(found)) {
        chains[item.first.cast<std::uint32_t>()] = item.second.cast<std::vector<std::uint32_t>>();
    }
    if (chains.size() != n) throw std::runtime_error("Complete embedding not found.");

    py::object spanning_tree = py::module_::import("networkx").attr("minimum_spanning_tree");
    for (auto const& [v, chain] : chains) {
        // n entries with a variable at or above n: some lower one is missing.
        if (v >= n) throw std::out_of_range("map::at:  key not found");
        for (auto q : chain) {
            if (q >= c) {
                throw std::out_of_range("qubit " + std::to_string(q) +
                                        " of the clique embedding is not below the qubit count " +
                                        std::to_string(c));
            }
            e.qubit_to_variable[q] = static_cast<std::int32_t>(v);
            e.qubits[q].variable = static_cast<std::int32_t>(v);
            e.interactions[v][v].emplace_back(q, q);
        }
        if (v > 0 && !chain.empty()) {
            for (std::uint32_t u = 0; u < v; ++u) {
                auto const& other = chains.at(u);
                for (auto p : chain) {
                    for (auto s : other) {
                        if (!graph.attr("has_edge")(p, s).cast<bool>()) continue;
                        e.interactions[v][u].emplace_back(p, s);
                        e.interactions[u][v].emplace_back(s, p);
                        e.qubits[p].adjacent_variables.push_back(u);
                        e.qubits[s].adjacent_variables.push_back(v);
                    }
                }
            }
        }
        py::list qubits;
        for (auto q : chain) qubits.append(q);
        py::object tree = spanning_tree(graph.attr("subgraph")(qubits));
        std::vector<chain_embedding::QubitPair> edges;
        for (py::handle edge : py::list(tree.attr("edges")())) {
            auto pair = edge.cast<std::pair<std::uint32_t, std::uint32_t>>();
            edges.push_back(pair);
        }
        e.chain_edges.push_back(std::move(edges));
        e.chains.push_back(chain);
    }
}

}  // namespace libtarro::client::dwave
