#pragma once
// The embedded problem of one Hitachi solve and its way back.
//
// A `PhysicalModel` is either the clique layout (n <= 512) or the searched
// embedding (n > 512), each with the logical polynomial placed on hardware
// vertex ids. `ApplyChainStrength` adds the couplings that hold every chain
// together and yields the `EmbeddedModel` the client receives; `DecodeSolution`
// turns a returned spin configuration into logical values by chain majority.

#include <cstdint>
#include <variant>
#include <vector>

#include "client/result.hpp"
#include "core/poly.hpp"
#include "solver/embedding/clique_layout.hpp"
#include "solver/embedding/minor_embedder.hpp"

namespace libtarro::minor_embedding {

/// The logical interaction graph: vertices 0 to n - 1, both arcs (weight 1) of
/// every pair of variables sharing a term of degree 2, in term order.
template <class V, class C>
internal::UndirectedGraph BuildLogicalGraph(Poly<V, C> const& logical, std::size_t n);

/// The large case: the logical polynomial placed on searched chains.
template <class V, class C>
struct SearchedEmbeddingModel {
    NormVector<C> coupling_norms;
    Poly<V, C> physical;
    internal::UndirectedGraph logical_graph;
    MinorEmbedder embedder;

    /// Checks the logical polynomial, builds its graph, constructs and searches
    /// the embedder for `time_limit_ms` (temperatures 1.0 to 0.1) and fills
    /// `physical`. Throws std::runtime_error when the time ran out before every
    /// interaction could be placed.
    SearchedEmbeddingModel(Poly<V, C> const& logical, std::size_t n, std::int64_t time_limit_ms);

    /// Adds the logical terms through the representative couplers and vertices.
    void BuildPhysicalPolynomial(Poly<V, C> const& logical);
};

template <class V, class C>
using PhysicalModel = std::variant<CliqueLayoutModel<V, C>, SearchedEmbeddingModel<V, C>>;

/// What the client receives: the physical polynomial with the chain couplings,
/// the vertices of each variable and the variable of each vertex.
template <class V, class C>
struct EmbeddedModel {
    Poly<V, C> polynomial;
    std::vector<std::vector<std::uint32_t>> chains;
    /// One entry per vertex id, -1 for a vertex of no chain.
    std::vector<std::int32_t> qubit_to_variable;
};

/// The physical polynomial plus, for every chain coupler (a, b) of variable m,
/// (L / 2)(x_a - x_b)^2 for Binary or -L s_a s_b for Ising, with L = ratio x
/// max(norm of m's couplings, minimum_scale) (truncated toward zero for int).
/// Throws std::out_of_range "chain_strength_ratio must be >= 0" for a negative
/// ratio or minimum scale. The model is left as it was (caches aside).
template <class V, class C>
EmbeddedModel<V, C> ApplyChainStrength(CliqueLayoutModel<V, C> const& model, double ratio,
                                       double minimum_scale);
template <class V, class C>
EmbeddedModel<V, C> ApplyChainStrength(SearchedEmbeddingModel<V, C>& model, double ratio,
                                       double minimum_scale);

/// The value of variable v's chain: 1 when more of its vertices read 1 than
/// read 0 or -1, else 0 (Binary) or -1 (Ising). Other values are not counted; a
/// vertex beyond the end of `values` reads 0, as an unnamed spin does.
template <class V, class C>
int ChainMajority(CliqueLayoutModel<V, C> const& model, std::uint32_t v,
                  std::vector<int> const& values);
template <class V, class C>
int ChainMajority(SearchedEmbeddingModel<V, C> const& model, std::uint32_t v,
                  std::vector<int> const& values);

/// One logical solution of n variables: chain majorities, the energy of the
/// logical polynomial at them (NaN, or 2147483647.0 for int, when n = 0) and the
/// client solution's frequency.
template <class V, class C>
client::LogicalSolution<double> DecodeSolution(std::size_t n, Poly<V, C> const& logical,
                                               PhysicalModel<V, C> const& physical,
                                               client::ClientSolution<double> const& solution);

#define LIBTARRO_EXTERN_PHYSICAL(V, C)                                                             \
    extern template internal::UndirectedGraph BuildLogicalGraph(Poly<V, C> const&, std::size_t);   \
    extern template struct SearchedEmbeddingModel<V, C>;                                           \
    extern template EmbeddedModel<V, C> ApplyChainStrength(CliqueLayoutModel<V, C> const&, double, \
                                                           double);                                \
    extern template EmbeddedModel<V, C> ApplyChainStrength(SearchedEmbeddingModel<V, C>&, double,  \
                                                           double);                                \
    extern template int ChainMajority(CliqueLayoutModel<V, C> const&, std::uint32_t,               \
                                      std::vector<int> const&);                                    \
    extern template int ChainMajority(SearchedEmbeddingModel<V, C> const&, std::uint32_t,          \
                                      std::vector<int> const&);                                    \
    extern template client::LogicalSolution<double> DecodeSolution(                                \
        std::size_t, Poly<V, C> const&, PhysicalModel<V, C> const&,                                \
        client::ClientSolution<double> const&);
LIBTARRO_FOR_EACH_EMBEDDING_POLY(LIBTARRO_EXTERN_PHYSICAL)
#undef LIBTARRO_EXTERN_PHYSICAL

}  // namespace libtarro::minor_embedding
