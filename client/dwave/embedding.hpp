#pragma once
// A minor embedding of logical variables onto chains of physical qubits: the
// record the D-Wave client's builders (built-in graph data, the D-Wave
// packages) fill and the solver's embedding steps (solver/chain_embedding.hpp)
// read.

#include <cstdint>
#include <utility>
#include <vector>

namespace libtarro::chain_embedding {

using QubitPair = std::pair<std::uint32_t, std::uint32_t>;

struct QubitRecord {
    /// The variable whose chain holds the qubit, -1 for none.
    std::int32_t variable = -1;
    /// For every inter-chain coupler at this qubit, the other chain's variable.
    std::vector<std::uint32_t> adjacent_variables;
};

struct Embedding {
    std::uint64_t num_variables = 0;
    /// One entry per physical qubit: its variable, -1 for a qubit in no chain.
    std::vector<std::int32_t> qubit_to_variable;
    /// Chain i: the qubits of variable i, each once.
    std::vector<std::vector<std::uint32_t>> chains;
    /// The couplers of a spanning tree of chain i; empty for one qubit.
    std::vector<std::vector<QubitPair>> chain_edges;
    std::vector<QubitRecord> qubits;
    /// [i][i]: (q, q) per qubit of chain i; [i][j]: every coupler (a, b) with a in
    /// chain i and b in chain j, [j][i] the same ones swapped, in the same order.
    std::vector<std::vector<std::vector<QubitPair>>> interactions;

    Embedding() = default;
    /// The starting state for n variables: no chains yet, an n x n table.
    explicit Embedding(std::uint64_t n)
        : num_variables(n), interactions(n, std::vector<std::vector<QubitPair>>(n)) {
        chains.reserve(n);
        chain_edges.reserve(n);
    }
};

}  // namespace libtarro::chain_embedding
