#pragma once
// The fixed clique layout: any quadratic problem on up to 512 variables on the
// 512 x 512 King's graph, without a search.
//
// Variable i becomes a chain of one vertex per row, at column i in rows 0 and 1
// and then stepping one column left or right per row by a parity rule, so that
// the chains pass one another; an enumeration of horizontal neighbours in rows
// 1 to n - 1 finds exactly one coupler for every pair of chains.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/poly.hpp"
#include "solver/embedding/king_graph.hpp"

namespace libtarro::minor_embedding {

/// Two vertex ids.
using VertexPair = std::pair<std::uint32_t, std::uint32_t>;

/// What a hardware vertex carries in an embedding.
struct QubitRecord {
    /// Variable of the vertex's chain, -1 for a vertex of no chain.
    std::int32_t owner = -1;
    /// Variables of other chains coupled to this vertex (a chain's top vertex
    /// also lists its own variable: it carries the linear term).
    std::vector<std::int32_t> variables;
};

/// An embedding of n logical variables: chains, their couplers and the owner of
/// every hardware vertex.
struct Embedding {
    std::uint64_t n = 0;
    /// Per vertex id: the variable whose chain holds it, kNone for none.
    std::vector<std::uint32_t> qubit_to_variable;
    /// Per variable: its vertices, top row first.
    std::vector<std::vector<std::uint32_t>> chains;
    /// Per variable: its consecutive vertices as (upper, lower).
    std::vector<std::vector<VertexPair>> chain_edges;
    /// Per vertex id.
    std::vector<QubitRecord> qubit_records;
    /// couplers[u][v], u != v: the couplers between chains u and v as (vertex of
    /// u, vertex of v); couplers[u][u]: the one pair (top of u, top of u) that
    /// carries u's linear term.
    std::vector<std::vector<std::vector<VertexPair>>> couplers;
};

/// An empty record for the 512 x 512 graph and n variables, laid out.
Embedding MakeCliqueEmbedding(std::uint64_t n);

/// Fills chains, chain edges, owners and couplers of a record made for its n.
void LayOutClique(Embedding& embedding);

/// Adds every term of `logical` (degree at most 2, variables below n) to
/// `physical` through the couplers: a term of u and v spread evenly over
/// couplers[u][v] (integer division for int coefficients), a linear term over
/// couplers[u][u], the constant kept.
template <class V, class C>
void EmbedPolynomial(Embedding const& embedding, Poly<V, C> const& logical, Poly<V, C>& physical);

/// Squared coupling norms of a coefficient type.
template <class C>
using NormVector = std::vector<std::conditional_t<std::is_same_v<C, int>, std::int64_t, double>>;

/// The polynomial's quadratic coefficients squared and summed per variable:
/// entry m is the sum over i != m of c(i, m)^2 (64-bit integers for int
/// coefficients). Throws std::invalid_argument "argument poly must be quadratic
/// equation" for a term of degree above 2, std::out_of_range "bad index" for a
/// variable not below n.
template <class V, class C>
NormVector<C> CouplingNorms(Poly<V, C> const& poly, std::size_t n);

/// The small case of the Hitachi solve: the layout for n <= 512 variables and
/// the logical polynomial placed on it.
template <class V, class C>
struct CliqueLayoutModel {
    /// Squared coupling norm of every variable (what the chain strength reads
    /// of the logical problem).
    NormVector<C> coupling_norms;
    /// Over vertex ids; the chain couplings are added to a copy later.
    Poly<V, C> physical;
    Embedding embedding;

    /// Checks the logical polynomial, lays out n chains and fills `physical`.
    CliqueLayoutModel(Poly<V, C> const& logical, std::size_t n);
};

#define LIBTARRO_FOR_EACH_EMBEDDING_POLY(X) \
    X(Binary, double) X(Binary, int) X(Ising, double) X(Ising, int)

#define LIBTARRO_EXTERN_CLIQUE(V, C)                                                        \
    extern template void EmbedPolynomial(Embedding const&, Poly<V, C> const&, Poly<V, C>&); \
    extern template NormVector<C> CouplingNorms(Poly<V, C> const&, std::size_t);            \
    extern template struct CliqueLayoutModel<V, C>;
LIBTARRO_FOR_EACH_EMBEDDING_POLY(LIBTARRO_EXTERN_CLIQUE)
#undef LIBTARRO_EXTERN_CLIQUE

}  // namespace libtarro::minor_embedding
