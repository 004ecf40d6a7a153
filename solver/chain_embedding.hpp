#pragma once
// The steps that spread a logical polynomial over a minor embedding
// (client/dwave/embedding.hpp) and read samples back. The D-Wave sampler path
// fills the embedding from the built-in graph data or the D-Wave packages; any
// builder that fills the record the same way can use the steps.

#include <cstdint>
#include <vector>

#include "client/dwave/embedding.hpp"
#include "client/result.hpp"
#include "core/poly.hpp"
#include "matrix/matrix.hpp"
#include "matrix/poly_conversion.hpp"

namespace libtarro::chain_embedding {

/// A logical polynomial, its embedding and the physical polynomial built on it.
template <class V, class C>
struct EmbeddedProblem {
    MatrixOf<V, C> logical_matrix;
    Poly<V, C> physical;
    Embedding embedding;
};

/// The physical polynomial with the chain couplings, and what reads samples back.
template <class V, class C>
struct PhysicalProblem {
    Poly<V, C> physical;
    std::vector<std::vector<std::uint32_t>> chains;
    std::vector<std::int32_t> qubit_to_variable;
};

/// Spreads every term of `logical` over the chains and couplers of the
/// embedding into `problem.physical`; on intact chains the physical polynomial
/// takes the logical one's values.
template <class V, class C>
void EmbedPolynomial(EmbeddedProblem<V, C>& problem, Poly<V, C> const& logical);

/// The physical polynomial plus, for every chain edge, a coupling that costs
/// nothing when its two qubits agree. Its strength is `ratio` times the root of
/// the sum of the variable's squared quadratic coefficients (at least 1).
/// Throws std::out_of_range "chain_strength_ratio must be >= 0" for ratio < 0.
template <class V, class C>
PhysicalProblem<V, C> ApplyChainStrength(EmbeddedProblem<V, C> const& problem, double ratio);

/// The logical value of a chain by majority of its qubits (ties: 0, or -1 for
/// spins); values other than the variable kind's two count for neither side.
template <class V>
int ChainMajority(std::vector<std::uint32_t> const& chain, std::vector<int> const& values);

/// One client solution back in logical variables, its energy `logical` at the
/// majority values (NaN for no variables).
template <class V, class C>
client::LogicalSolution<double> UnembedSolution(Embedding const& embedding,
                                                Poly<V, C> const& logical,
                                                client::ClientSolution<double> const& solution);

}  // namespace libtarro::chain_embedding
