// Spreading a logical polynomial over a minor embedding and reading samples
// back, for the four polynomial kinds.

#include "solver/chain_embedding.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace libtarro::chain_embedding {

namespace {

/// c / d in the coefficient type: truncating for int.
template <class C>
C Share(C c, std::size_t d) {
    if constexpr (std::is_same_v<C, int>) {
        // The divisor is cast to int first, because dividing by a std::size_t would turn a
        // negative c into a huge unsigned value. Share(-5, 2) gives -2; d must not be 0.
        return c / static_cast<int>(d);
    } else {
        return c / static_cast<double>(d);
    }
}

template <class V>
V Linear(std::uint32_t q) {
    return V{q};
}

template <class V>
V Quadratic(std::uint32_t a, std::uint32_t b) {
    return V{a, b};
}

}  // namespace

// For bits, a pair term c x_u x_v is split so that each of the k couplers carries (c/k) x_a x_b -
// c/(2k) (x_a + x_b), which is 0 when its ends agree and -c/(2k) when they differ. The remaining
// c/2 x_u + c/2 x_v is spread evenly over the two whole chains. With c = 3, k = 1 and single-qubit
// chains, the linear parts 1.5 and -1.5 cancel on each qubit and 3 x_a x_b is left. Spins need the
// coupler shares alone.
template <class V, class C>
void EmbedPolynomial(EmbeddedProblem<V, C>& problem, Poly<V, C> const& logical) {
    constexpr bool binary = std::is_same_v<V, Binary>;
    auto const& e = problem.embedding;
    auto& physical = problem.physical;
    for (auto const& [monomial, c] : logical) {
        auto const& indices = monomial.indices();
        if (indices.empty()) {
            physical.AddTerm(V{}, c);
        } else if (indices.size() == 1) {
            auto const& sites = e.interactions[indices[0]][indices[0]];
            C const share = Share(c, sites.size());
            for (auto const& site : sites) physical.AddTerm(Linear<V>(site.first), share);
        } else if (indices.size() == 2) {
            std::uint32_t const u = indices[0], v = indices[1];
            auto const& couplers = e.interactions[u][v];
            std::size_t const k = couplers.size();
            if (k > 0) {
                C const share = Share(c, k);
                for (auto const& [a, b] : couplers) physical.AddTerm(Quadratic<V>(a, b), share);
            }
            if constexpr (binary) {
                auto const& chain_u = e.interactions[u][u];
                auto const& chain_v = e.interactions[v][v];
                C const share_u = Share(c, 2 * chain_u.size());
                C const share_v = Share(c, 2 * chain_v.size());
                for (auto const& site : chain_u) physical.AddTerm(Linear<V>(site.first), share_u);
                for (auto const& site : chain_v) physical.AddTerm(Linear<V>(site.first), share_v);
                if (k > 0) {
                    C half;
                    if constexpr (std::is_same_v<C, int>) {
                        // The coupler share is truncated first and then halved: c = 5 and k = 2
                        // give 2 per coupler and -1 on each of its ends.
                        half = Share(c, k) / -2;
                    } else {
                        half = -c / (2.0 * static_cast<double>(k));
                    }
                    for (auto const& [a, b] : couplers) {
                        // Both ends get the same amount, so the order of a and b within the pair
                        // does not matter.
                        physical.AddTerm(Linear<V>(a), half);
                        physical.AddTerm(Linear<V>(b), half);
                    }
                }
            }
        } else {
            // Terms visited before this one have already been added to problem.physical when this
            // throws.
            throw std::invalid_argument("argument poly must be quadratic equation");
        }
    }
}

// Works on a copy of the physical polynomial, so one embedded problem can be tried with several
// ratios without the couplings piling up.
template <class V, class C>
PhysicalProblem<V, C> ApplyChainStrength(EmbeddedProblem<V, C> const& problem, double ratio) {
    if (ratio < 0) throw std::out_of_range("chain_strength_ratio must be >= 0");
    auto const& e = problem.embedding;
    PhysicalProblem<V, C> out{problem.physical, e.chains, e.qubit_to_variable};
    auto const& matrix = problem.logical_matrix;
    std::size_t const n = e.chain_edges.size();
    for (std::size_t l = 0; l < n; ++l) {
        if (e.chain_edges[l].empty()) continue;
        double sum = 0.0;
        for (std::size_t j = 0; j < matrix.size(); ++j) {
            if (j == l) continue;
            // Each pair is read from the upper triangle, smaller index first.
            double const v = static_cast<double>(matrix(std::min(j, l), std::max(j, l)));
            sum += v * v;
        }
        // The floor of 1 keeps a variable without quadratic terms coupled: coefficients 3 and 4
        // with ratio 2 give 2 * 5 = 10, none at all give 2 * 1 = 2.
        double const strength = ratio * std::max(std::sqrt(sum), 1.0);
        C const j_l = static_cast<C>(strength);
        C half;
        if constexpr (std::is_same_v<C, int>) {
            half = j_l / 2;
        } else {
            half = j_l / 2.0;
        }
        for (auto const& [a, b] : e.chain_edges[l]) {
            if constexpr (std::is_same_v<V, Binary>) {
                // With double coefficients, J/2 (x_a + x_b) - J x_a x_b is 0 when the bits agree
                // and J/2 when they differ. Spins take just -J s_a s_b, which is -J on agreement
                // and J otherwise.
                out.physical.AddTerm(Linear<V>(a), half);
                out.physical.AddTerm(Linear<V>(b), half);
            }
            out.physical.AddTerm(Quadratic<V>(a, b), -j_l);
        }
    }
    return out;
}

template <class V>
int ChainMajority(std::vector<std::uint32_t> const& chain, std::vector<int> const& values) {
    std::size_t ones = 0, zeros = 0;
    for (auto q : chain) {
        // A qubit id past the end of the samples casts no vote: chain 0, 1, 2 with values {1, 0}
        // is a tie of one to one.
        if (q >= values.size()) continue;
        int const v = values[q];
        if (v == 1) {
            ++ones;
        } else if (v == 0 || v == -1) {
            ++zeros;
        }
    }
    if constexpr (std::is_same_v<V, Binary>) {
        return ones > zeros ? 1 : 0;
    } else {
        return ones > zeros ? 1 : -1;
    }
}

template <class V, class C>
client::LogicalSolution<double> UnembedSolution(Embedding const& embedding,
                                                Poly<V, C> const& logical,
                                                client::ClientSolution<double> const& solution) {
    client::LogicalSolution<double> out;
    out.values.reserve(embedding.chains.size());
    for (auto const& chain : embedding.chains) {
        out.values.push_back(ChainMajority<V>(chain, solution.values));
    }
    // The energy is recomputed from the logical polynomial and not taken from the solution, so the
    // chain couplings do not enter it.
    out.energy = out.values.empty() ? std::numeric_limits<double>::quiet_NaN()
                                    : static_cast<double>(logical.Evaluate(out.values));
    out.frequency = solution.frequency;
    return out;
}

// The templates are defined in this source file, so other translation units can link just the
// combinations instantiated here. ChainMajority depends on V alone and stays outside the macro,
// which would instantiate it twice per kind.
#define LIBTARRO_INSTANTIATE_EMBEDDING(V, C)                                                 \
    template void EmbedPolynomial(EmbeddedProblem<V, C>&, Poly<V, C> const&);                \
    template PhysicalProblem<V, C> ApplyChainStrength(EmbeddedProblem<V, C> const&, double); \
    template client::LogicalSolution<double> UnembedSolution(                                \
        Embedding const&, Poly<V, C> const&, client::ClientSolution<double> const&);
LIBTARRO_INSTANTIATE_EMBEDDING(Binary, double)
LIBTARRO_INSTANTIATE_EMBEDDING(Binary, int)
LIBTARRO_INSTANTIATE_EMBEDDING(Ising, double)
LIBTARRO_INSTANTIATE_EMBEDDING(Ising, int)
template int ChainMajority<Binary>(std::vector<std::uint32_t> const&, std::vector<int> const&);
template int ChainMajority<Ising>(std::vector<std::uint32_t> const&, std::vector<int> const&);

}  // namespace libtarro::chain_embedding
