/*
 * Runs small polynomials through the chain embedding steps and compares the outcome with numbers
 * worked out by hand or with the logical polynomial itself. Embed builds an EmbeddedProblem on an
 * embedding from the built-in graph cache; the tests then hand it to ApplyChainStrength and, where
 * samples are read back, to UnembedSolution. The majority vote is tested directly on short value
 * lists. Chain lengths and coupler counts come from the cached embeddings, so several checks read
 * them from there instead of fixing them.
 */
#include "solver/chain_embedding.hpp"

#include <gtest/gtest.h>

#include "core/poly_test_util.hpp"

#include <cmath>

#include "client/dwave/graph_cache.hpp"

namespace libtarro::chain_embedding {
namespace {

template <class V, class C>
Poly<V, C> MakePoly(std::initializer_list<std::pair<V, C>> terms) {
    return Poly<V, C>(terms.begin(), terms.end());
}

// The order matters: EmbedPolynomial reads problem.embedding, so the cached embedding is stored
// first. The matrix made here is what ApplyChainStrength later takes its strengths from. The cache
// must have an embedding for the solver and n, as its result is dereferenced at once.
template <class V, class C>
EmbeddedProblem<V, C> Embed(Poly<V, C> const& logical, std::string const& solver, std::size_t n) {
    EmbeddedProblem<V, C> problem{convert_to_matrix(logical, n).first, {}, {}};
    problem.embedding = *client::dwave::EmbedFromGraphCache(solver, n);
    EmbedPolynomial(problem, logical);
    return problem;
}

TEST(ChainEmbedding, SingleQubitChainsCarryThePolynomialUnchanged) {
    auto p = MakePoly<Binary, double>({{Binary{0, 1}, 3.0}, {Binary{0}, 2.0}, {Binary{}, -1.0}});
    auto problem = Embed(p, "Advantage_system4.1", 2);
    // Variable 0 sits on qubit 2955 and variable 1 on 2940. The pair term adds 1.5 and then -1.5
    // to each, so 2955 keeps 2.0 and no linear term is expected for 2940. Without chain edges, the
    // chain strength changes nothing either.
    auto want = MakePoly<Binary, double>(
        {{Binary{2940, 2955}, 3.0}, {Binary{2955}, 2.0}, {Binary{}, -1.0}});
    EXPECT_EQ(libtarro::testing::Terms(problem.physical), libtarro::testing::Terms(want));
    auto physical = ApplyChainStrength(problem, 1.0);
    EXPECT_EQ(libtarro::testing::Terms(physical.physical), libtarro::testing::Terms(want));
}

TEST(ChainEmbedding, PhysicalPolynomialEqualsLogicalOnIntactChains) {
    auto p = MakePoly<Binary, double>({{Binary{0, 1}, 3.0},
                                       {Binary{1, 4}, -2.5},
                                       {Binary{2}, 1.5},
                                       {Binary{3, 4}, 4.0},
                                       {Binary{}, 0.25}});
    auto problem = Embed(p, "Advantage2_prototype1.1", 5);
    auto physical = ApplyChainStrength(problem, 2.0);
    for (int x = 0; x < 32; ++x) {
        // The value 3 marks qubits that no chain has written; they become 0 before evaluation,
        // since the polynomial is over bits.
        std::vector<int> logical(5), values(576, 3);
        for (int i = 0; i < 5; ++i) {
            logical[i] = (x >> i) & 1;
            for (auto q : problem.embedding.chains[i]) values[q] = logical[i];
        }
        for (auto& v : values) v = v == 3 ? 0 : v;
        // The chain couplings vanish when every chain agrees, so the values must match at ratio 2
        // as well.
        EXPECT_NEAR(physical.physical.Evaluate(values), p.Evaluate(logical), 1e-9);
        client::ClientSolution<double> s;
        s.values = values;
        s.frequency = 2;
        auto back = UnembedSolution(problem.embedding, p, s);
        EXPECT_EQ(back.values, logical);
        EXPECT_NEAR(back.energy, p.Evaluate(logical), 1e-12);
        EXPECT_EQ(back.frequency, 2u);
    }
}

TEST(ChainEmbedding, ChainStrengthFromQuadraticCoefficients) {
    // Variable 0 takes part in 3 x0 x1 and 4 x0 x2: S = 25, J = ratio * 5.
    auto p = MakePoly<Binary, double>({{Binary{0, 1}, 3.0}, {Binary{0, 2}, 4.0}, {Binary{3}, 1.0}});
    auto problem = Embed(p, "Advantage2_prototype1.1", 12);
    auto const& edges = problem.embedding.chain_edges;
    ASSERT_FALSE(edges[0].empty());
    auto physical = ApplyChainStrength(problem, 2.0);
    auto diff = physical.physical;
    // Subtracting the polynomial as it was before leaves the chain couplings alone.
    diff -= problem.physical;
    auto [a, b] = edges[0][0];
    EXPECT_DOUBLE_EQ(diff.Coefficient(Binary{a, b}), -10.0);
    // Variable 3 has no quadratic term: J = ratio * 1.
    auto [c, d] = edges[3][0];
    EXPECT_DOUBLE_EQ(diff.Coefficient(Binary{c, d}), -2.0);
    EXPECT_EQ(libtarro::testing::Terms(ApplyChainStrength(problem, 0.0).physical),
              libtarro::testing::Terms(problem.physical));
    // Caught by hand because the message is checked as well as the type.
    try {
        ApplyChainStrength(problem, -0.5);
        ADD_FAILURE();
    } catch (std::out_of_range const& e) {
        EXPECT_STREQ(e.what(), "chain_strength_ratio must be >= 0");
    }
}

TEST(ChainEmbedding, IntCouplersShareWithTruncation) {
    auto p = MakePoly<Binary, int>({{Binary{0, 1}, 5}});
    auto problem = Embed(p, "Advantage2_prototype1.1", 12);
    auto const& couplers = problem.embedding.interactions[0][1];
    // Two couplers allow an exact number, 5 / 2 = 2; the loop below covers whatever count the
    // embedding has.
    if (couplers.size() == 2) {
        for (auto [a, b] : couplers) EXPECT_EQ(problem.physical.Coefficient(Binary{a, b}), 2);
    }
    for (auto [a, b] : couplers) {
        EXPECT_EQ(problem.physical.Coefficient(Binary{a, b}),
                  5 / static_cast<int>(couplers.size()));
    }
    // A variable without quadratic terms: J = 1, its linear share truncates to 0.
    auto q = MakePoly<Binary, int>({{Binary{0}, 1}, {Binary{11}, 1}});
    auto lone = Embed(q, "Advantage2_prototype1.1", 12);
    auto physical = ApplyChainStrength(lone, 1.0);
    auto [a, b] = lone.embedding.chain_edges[0][0];
    EXPECT_EQ(physical.physical.Coefficient(Binary{a, b}), -1);
    // J = 1 halves to 0 in int, so the qubit's linear coefficient stays as it was.
    EXPECT_EQ(physical.physical.Coefficient(Binary{a}), lone.physical.Coefficient(Binary{a}));
}

TEST(ChainEmbedding, ChainMajority) {
    struct Case {
        std::vector<int> values;
        int binary;
        int ising;
    };
    std::vector<std::uint32_t> const chain3{0, 1, 2};
    // {1, 0} has no value for qubit 2 and ends in a tie, {1, 3, 0} ties because 3 is not counted,
    // and {-1, 1, 1} is two to one for both kinds.
    for (auto const& c : {Case{{1, 0, 1}, 1, 1}, Case{{1, 0}, 0, -1}, Case{{-1, 1, 1}, 1, 1},
                          Case{{1, 3, 0}, 0, -1}, Case{{}, 0, -1}}) {
        EXPECT_EQ(ChainMajority<Binary>(chain3, c.values), c.binary);
        EXPECT_EQ(ChainMajority<Ising>(chain3, c.values), c.ising);
    }
    EXPECT_EQ(ChainMajority<Binary>({}, {1, 1}), 0);
    EXPECT_EQ(ChainMajority<Ising>({}, {1, 1}), -1);
}

TEST(ChainEmbedding, IsingChainsGetOnlyCouplings) {
    auto p = MakePoly<Ising, double>({{Ising{0, 1}, 2.0}, {Ising{0}, -1.0}});
    auto problem = Embed(p, "Advantage2_prototype1.1", 6);
    auto physical = ApplyChainStrength(problem, 1.0);
    for (auto const& [m, c] : physical.physical) {
        if (m.indices().size() == 1) {
            // Variable 0 alone has a linear term, and neither spin pair terms nor spin chain
            // couplings add one, so linear terms may sit on chain 0 only.
            bool in_chain0 = problem.embedding.qubit_to_variable[m.indices()[0]] == 0;
            EXPECT_TRUE(in_chain0);
        }
    }
    client::ClientSolution<double> s;
    s.values.assign(576, -1);
    auto back = UnembedSolution(problem.embedding, p, s);
    EXPECT_EQ(back.values, std::vector<int>(6, -1));
    // With all spins at -1 this is 2 * (-1) * (-1) + (-1) * (-1) = 3.
    EXPECT_DOUBLE_EQ(back.energy, 3.0);
    Embedding none(0);
    EXPECT_TRUE(std::isnan(UnembedSolution(none, p, s).energy));
}

}  // namespace
}  // namespace libtarro::chain_embedding
