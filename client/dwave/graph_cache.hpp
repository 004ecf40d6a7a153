#pragma once
// Built-in graph data of three D-Wave solvers: their hardware graphs and clique
// embeddings of every size up to a bound, so that problems for them are
// embedded without a call into Python. Other solvers are embedded through the
// packages (`FindCliqueEmbedding`).
//
// The graphs are generated from their structure when first used: a crossbar of
// m blocks of t chains (chain (g, k) runs down column g through rows 0..g and
// then along row g through columns g..m-1; in every cell each vertical qubit is
// coupled to each horizontal one, so every two chains meet), plus a few single
// qubits coupled to one another that carry the smallest cliques.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/dwave/embedding.hpp"

namespace libtarro::client {
class DWaveSamplerClient;
}

namespace libtarro::client::dwave {

using QubitPair = chain_embedding::QubitPair;
/// A chain as its spanning-tree edges; a one-qubit chain q is the pair (q, q).
using StoredChain = std::vector<QubitPair>;

struct CliqueRow {
    std::string solver_name;
    /// Entry k - 1: the clique embedding of k variables, chain i for variable i.
    std::vector<std::vector<StoredChain>> cliques;
};

struct GraphRow {
    std::string solver_name;
    std::uint64_t num_qubits = 0;
    /// Neighbours of each qubit; empty for a qubit the solver does not offer.
    std::vector<std::vector<std::uint32_t>> neighbours;
};

/// The two tables, one row per cached solver, in the same order.
std::vector<CliqueRow> const& clique_embeddings();
std::vector<GraphRow> const& hardware_graphs();

/// The embedding of n variables from the tables (every field but
/// `num_variables` filled); none when the name has no cached cliques. Throws
/// std::runtime_error "The polynomial size is too big to embed." when n exceeds
/// the largest cached clique, and "There is no graph cache." when the name has
/// cliques but no graph.
std::optional<chain_embedding::Embedding> EmbedFromGraphCache(std::string const& solver_name,
                                                              std::uint64_t n);

/// The qubit count of the client's solver, asked of the service.
std::uint64_t GetSolverQubitCount(DWaveSamplerClient const& client);

/// Fills `embedding` (its `num_variables` already n) with a clique embedding
/// found by the packages on the solver's hardware graph. Throws
/// std::runtime_error "Complete embedding not found." when the search gives
/// another number of chains, and std::out_of_range for a qubit at or above the
/// solver's qubit count.
void FindCliqueEmbedding(chain_embedding::Embedding& embedding, DWaveSamplerClient const& client,
                         std::uint64_t n);

}  // namespace libtarro::client::dwave
