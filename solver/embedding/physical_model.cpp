/*
 * Carries a logical polynomial of degree at most 2 onto hardware vertices and maps the machine's
 * answer back. The searched model runs the embedding once and writes the logical terms onto it;
 * ApplyChainStrength then copies that polynomial and adds the couplings that hold each chain
 * together, so one embedding serves several strengths. Decoding takes a majority vote per chain
 * and evaluates the logical polynomial on the result. Clique and searched models share the helpers
 * and differ in how a variable's chain is found.
 */
#include "solver/embedding/physical_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace libtarro::minor_embedding {

// Records only which pairs interact: an edge gets weight 1 whatever its coefficient. Constants and
// linear terms add no edge, and a degree above 2 throws.
template <class V, class C>
internal::UndirectedGraph BuildLogicalGraph(Poly<V, C> const& logical, std::size_t n) {
    internal::UndirectedGraph graph(n);
    for (auto const& [monomial, c] : logical) {
        if (monomial.size() > 2) {
            throw std::invalid_argument("argument poly must be quadratic equation");
        }
        if (monomial.size() != 2) continue;
        // Only the second index is compared with n, which relies on indices ascending within a
        // monomial.
        if (monomial[1] >= n) throw std::out_of_range("bad index");
        graph.AddArc(monomial[0], monomial[1], 1);
        graph.AddArc(monomial[1], monomial[0], 1);
    }
    return graph;
}

// ---------------------------------------------------------------------------
// Searched embedding
// ---------------------------------------------------------------------------

template <class V, class C>
SearchedEmbeddingModel<V, C>::SearchedEmbeddingModel(Poly<V, C> const& logical, std::size_t n,
                                                     std::int64_t time_limit_ms)
    : coupling_norms(CouplingNorms(logical, n)),
      logical_graph(BuildLogicalGraph(logical, n)),
      embedder(internal::UndirectedGraph(logical_graph)) {
    // The embedder was given its own copy of the graph, because its constructor empties the
    // argument.
    embedder.Search(time_limit_ms, 1.0, 0.1);
    if (embedder.num_realised_edges != embedder.num_logical_edges) {
        // Sending the problem without some of its interactions would have the
        // machine solve another problem; the caller can allow more time.
        throw std::runtime_error(
            "Embedding is incomplete: " +
            std::to_string(embedder.num_logical_edges - embedder.num_realised_edges) + " of " +
            std::to_string(embedder.num_logical_edges) +
            " interactions could not be placed within embedding_time_limit");
    }
    BuildPhysicalPolynomial(logical);
}

// Writes each logical term to one place of the embedding: a quadratic term to the representative
// coupler of its chains, a linear one to the lowest vertex of its chain, a constant unchanged.
template <class V, class C>
void SearchedEmbeddingModel<V, C>::BuildPhysicalPolynomial(Poly<V, C> const& logical) {
    for (auto const& [monomial, c] : logical) {
        if (monomial.size() == 0) {
            physical.AddTerm(V{}, c);
            continue;
        }
        std::uint32_t const u = monomial[0];
        // A linear term is looked up as (u, u), for which EdgeCouplers gives a pair with p == q,
        // so one variable is enough below.
        std::uint32_t const v = monomial.size() == 2 ? monomial[1] : u;
        auto [found, pairs] = embedder.EdgeCouplers(u, v);
        if (!found) {
            throw std::runtime_error("Embedding is incomplete: variables " + std::to_string(u) +
                                     " and " + std::to_string(v) + " do not touch");
        }
        // With a single representative pair the division leaves c as it is, for int as well.
        C const w = c / static_cast<C>(pairs.size());
        for (auto const& [p, q] : pairs) {
            physical.AddTerm(u == v ? V{p} : V{p, q}, w);
        }
    }
}

// ---------------------------------------------------------------------------
// Chain strength
// ---------------------------------------------------------------------------

namespace {

// The norm comes in squared, hence the root. The minimum applies before the ratio: ratio 2 and
// minimum 1 give 10 for a squared norm of 25 and 2 for 0, while ratio 0 gives 0.
template <class C, class Norm>
C ChainScale(Norm norm2, double ratio, double minimum_scale) {
    double const scale = ratio * std::max(std::sqrt(static_cast<double>(norm2)), minimum_scale);
    if constexpr (std::is_same_v<C, int>) {
        return detail::ToCoef<int>(scale);
    } else {
        return scale;
    }
}

// Makes agreement cheaper on every coupler of a chain. For Binary with strength 4, (1, 0) adds 2
// and (1, 1) adds 2 + 2 - 4 = 0; for values 1 and -1, agreement adds -4 and disagreement 4.
template <class V, class C>
void AddChainCouplings(Poly<V, C>& poly, std::vector<VertexPair> const& couplers, C strength) {
    for (auto const& [a, b] : couplers) {
        if constexpr (std::is_same_v<V, Binary>) {
            // (L/2)(x_a - x_b)^2 = L/2 x_a + L/2 x_b - L x_a x_b
            C const half = strength / C(2);
            poly.AddTerm(V{a}, half);
            poly.AddTerm(V{b}, half);
        }
        poly.AddTerm(V{a, b}, detail::Neg(strength));
    }
}

void CheckRatio(double ratio, double minimum_scale) {
    if (ratio < 0.0 || minimum_scale < 0.0) {
        throw std::out_of_range("chain_strength_ratio must be >= 0");
    }
}

// Votes over one chain. A vertex beyond the end of `values` counts as 0, and values other than 1,
// 0 and -1 have no vote. A tie such as 1, 1, 0, 0 or an empty chain gives `other`.
template <class Chain>
int Majority(Chain const& chain, std::vector<int> const& values, int other) {
    std::size_t ones = 0, zeros = 0;
    for (std::uint32_t u : chain) {
        int const value = u < values.size() ? values[u] : 0;
        if (value == 1) {
            ++ones;
        } else if (value == 0 || value == -1) {
            ++zeros;
        }
    }
    return ones > zeros ? 1 : other;
}

template <class V>
constexpr int kOtherValue = std::is_same_v<V, Binary> ? 0 : -1;

}  // namespace

// Works on a copy of the physical polynomial, so the model stays free of chain terms and can be
// given another strength later.
template <class V, class C>
EmbeddedModel<V, C> ApplyChainStrength(CliqueLayoutModel<V, C> const& model, double ratio,
                                       double minimum_scale) {
    CheckRatio(ratio, minimum_scale);
    EmbeddedModel<V, C> out{model.physical, {}, {}};
    std::size_t const n = model.coupling_norms.size();
    out.chains.reserve(n);
    for (std::size_t m = 0; m < n; ++m) {
        out.chains.push_back(model.embedding.chains[m]);
        C const strength = ChainScale<C>(model.coupling_norms[m], ratio, minimum_scale);
        AddChainCouplings(out.polynomial, model.embedding.chain_edges[m], strength);
    }
    out.qubit_to_variable.reserve(model.embedding.qubit_to_variable.size());
    for (std::uint32_t v : model.embedding.qubit_to_variable) {
        out.qubit_to_variable.push_back(static_cast<std::int32_t>(v));
    }
    return out;
}

// The model is not const because the first call builds `chain_couplers` inside the embedder; later
// calls reuse it, which holds as long as no chain changes in between.
template <class V, class C>
EmbeddedModel<V, C> ApplyChainStrength(SearchedEmbeddingModel<V, C>& model, double ratio,
                                       double minimum_scale) {
    CheckRatio(ratio, minimum_scale);
    MinorEmbedder& e = model.embedder;
    if (!e.chain_couplers) e.BuildChainCouplers();
    EmbeddedModel<V, C> out{model.physical, {}, {}};
    std::size_t const n = model.coupling_norms.size();
    out.chains.reserve(n);
    for (std::size_t m = 0; m < n; ++m) {
        // Norms are indexed by variable but couplers by chain, so the strength of variable m goes
        // to the chain it was assigned to; `out.chains` stays in variable order.
        std::uint32_t const chain = e.logical_to_chain[m];
        out.chains.emplace_back(e.chains[chain].begin(), e.chains[chain].end());
        C const strength = ChainScale<C>(model.coupling_norms[m], ratio, minimum_scale);
        AddChainCouplings(out.polynomial, (*e.chain_couplers)[chain], strength);
    }
    out.qubit_to_variable.reserve(e.vertex_owner.size());
    for (std::uint32_t owner : e.vertex_owner) {
        // Goes from vertex to chain to variable; -1 marks a vertex in no chain.
        out.qubit_to_variable.push_back(
            owner == kNone ? -1 : static_cast<std::int32_t>(e.chain_to_logical[owner]));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

template <class V, class C>
int ChainMajority(CliqueLayoutModel<V, C> const& model, std::uint32_t v,
                  std::vector<int> const& values) {
    return Majority(model.embedding.chains.at(v), values, kOtherValue<V>);
}

template <class V, class C>
int ChainMajority(SearchedEmbeddingModel<V, C> const& model, std::uint32_t v,
                  std::vector<int> const& values) {
    MinorEmbedder const& e = model.embedder;
    return Majority(e.chains.at(e.logical_to_chain.at(v)), values, kOtherValue<V>);
}

// Takes the energy from the logical polynomial evaluated on the voted values, since the physical
// one also contains the chain terms.
template <class V, class C>
client::LogicalSolution<double> DecodeSolution(std::size_t n, Poly<V, C> const& logical,
                                               PhysicalModel<V, C> const& physical,
                                               client::ClientSolution<double> const& solution) {
    client::LogicalSolution<double> out;
    out.frequency = solution.frequency;
    // Without variables nothing is evaluated: the energy is the largest 32-bit int for int
    // coefficients and NaN otherwise.
    if (n == 0) {
        out.energy =
            std::is_same_v<C, int> ? 2147483647.0 : std::numeric_limits<double>::quiet_NaN();
        return out;
    }
    out.values.reserve(n);
    std::visit(
        [&](auto const& model) {
            for (std::size_t v = 0; v < n; ++v) {
                out.values.push_back(
                    ChainMajority(model, static_cast<std::uint32_t>(v), solution.values));
            }
        },
        physical);
    out.energy = static_cast<double>(logical.Evaluate(out.values));
    return out;
}

// The template bodies are in a source file, so other translation units link to the instantiations
// listed here; another function template used elsewhere needs its own entry.
#define LIBTARRO_INSTANTIATE_PHYSICAL(V, C)                                                 \
    template internal::UndirectedGraph BuildLogicalGraph(Poly<V, C> const&, std::size_t);   \
    template struct SearchedEmbeddingModel<V, C>;                                           \
    template EmbeddedModel<V, C> ApplyChainStrength(CliqueLayoutModel<V, C> const&, double, \
                                                    double);                                \
    template EmbeddedModel<V, C> ApplyChainStrength(SearchedEmbeddingModel<V, C>&, double,  \
                                                    double);                                \
    template int ChainMajority(CliqueLayoutModel<V, C> const&, std::uint32_t,               \
                               std::vector<int> const&);                                    \
    template int ChainMajority(SearchedEmbeddingModel<V, C> const&, std::uint32_t,          \
                               std::vector<int> const&);                                    \
    template client::LogicalSolution<double> DecodeSolution(                                \
        std::size_t, Poly<V, C> const&, PhysicalModel<V, C> const&,                         \
        client::ClientSolution<double> const&);
LIBTARRO_FOR_EACH_EMBEDDING_POLY(LIBTARRO_INSTANTIATE_PHYSICAL)
#undef LIBTARRO_INSTANTIATE_PHYSICAL

}  // namespace libtarro::minor_embedding
