/*
 * Checks that moving a logical quadratic polynomial onto hardware chains and back loses neither
 * values nor energy. Fixed-seed random polynomials are placed and given chain couplings by
 * `ApplyChainStrength`; `Spread` then copies logical values onto whole chains, so both energies
 * can be compared before the same spins return through `DecodeSolution`. Small hand-made models
 * pin down the strength formula, the majority rule, n = 0 and the logical graph.
 */
#include "solver/embedding/physical_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>

#include "core/poly_test_util.hpp"

namespace libtarro::minor_embedding {
namespace {

using testing::Var;

/// A random quadratic polynomial over n variables: a path of couplings, some
/// random ones, linear terms and a constant.
template <class V, class C>
Poly<V, C> RandomQuadratic(std::uint32_t n, std::uint32_t extra, unsigned seed) {
    using P = Poly<V, C>;
    std::mt19937 rng(seed);
    // Coefficients run from -4 to 4. The cast to int comes before the subtraction, since an
    // unsigned 0 - 4 would wrap around.
    auto coef = [&] { return static_cast<C>(static_cast<int>(rng() % 9) - 4); };
    P p;
    // Writing `i + 1 < n` instead of `i < n - 1` keeps n = 0 from wrapping into a huge loop.
    for (std::uint32_t i = 0; i + 1 < n; ++i) p.AddTerm(V{i, i + 1}, static_cast<C>(1 + rng() % 3));
    for (std::uint32_t k = 0; k < extra; ++k) {
        std::uint32_t a = rng() % n, b = rng() % n;
        // A draw with a == b is dropped, not repeated, so fewer than `extra` couplings may be
        // added.
        if (a != b) p.AddTerm(V{a, b}, coef());
    }
    for (std::uint32_t i = 0; i < n; i += 3) p.AddTerm(V{i}, coef());
    p.AddTerm(V{}, C(3));
    return p;
}

/// Values of the physical spins when every chain takes its variable's value.
template <class V>
std::vector<int> Spread(std::vector<std::vector<std::uint32_t>> const& chains,
                        std::vector<int> const& logical) {
    // Vertices outside every chain still need a legal value of their kind: 0 for Binary, 1 for
    // Ising.
    std::vector<int> physical(kNumVertices, std::is_same_v<V, Binary> ? 0 : 1);
    for (std::size_t v = 0; v < chains.size(); ++v) {
        for (std::uint32_t u : chains[v]) physical[u] = logical[v];
    }
    return physical;
}

template <class V>
std::vector<int> RandomValues(std::size_t n, std::mt19937& rng) {
    std::vector<int> values(n);
    for (int& x : values) x = std::is_same_v<V, Binary> ? int(rng() % 2) : (rng() % 2 ? 1 : -1);
    return values;
}

// With every chain unbroken, the embedded problem has the logical energy; a
// broken Binary chain coupler costs L / 2.
template <class V, class C>
void ExpectSameEnergyOnIntactChains(std::size_t n, PhysicalModel<V, C>& physical,
                                    Poly<V, C> const& logical, double ratio) {
    // The lambda takes `auto&`, not a const reference, because the searched overload of
    // `ApplyChainStrength` needs a mutable model.
    EmbeddedModel<V, C> embedded =
        std::visit([&](auto& m) { return ApplyChainStrength(m, ratio, 1.0); }, physical);
    ASSERT_EQ(embedded.chains.size(), n);
    for (std::size_t v = 0; v < n; ++v) {
        for (std::uint32_t u : embedded.chains[v]) {
            // `chains` and `qubit_to_variable` must be inverse to each other; an overlap of two
            // chains would fail here for one of them.
            ASSERT_EQ(embedded.qubit_to_variable[u], static_cast<std::int32_t>(v));
        }
    }
    std::mt19937 rng(5);
    // Set by the first trial; later trials must repeat the same shift, whatever their values.
    std::optional<double> offset;
    for (int trial = 0; trial < 20; ++trial) {
        auto values = RandomValues<V>(n, rng);
        auto spins = Spread<V>(embedded.chains, values);
        double const difference = static_cast<double>(embedded.polynomial.Evaluate(spins)) -
                                  static_cast<double>(logical.Evaluate(values));
        // Binary couplings vanish on intact chains (with int coefficients only
        // on chains at 0: an odd L splits into shares that leave -1 at 1, 1);
        // Ising ones add the same -L per coupler whatever the values.
        if constexpr (std::is_same_v<V, Binary> && std::is_same_v<C, double>) {
            EXPECT_NEAR(difference, 0.0, 1e-6);
        } else if constexpr (std::is_same_v<V, Binary>) {
            // For L = 5 the shares 2 + 2 - 5 give -1 per coupler on a chain at 1 and 0 on a chain
            // at 0, so rounding can only lower the energy.
            EXPECT_LE(difference, 0.0);
            auto zeros = Spread<V>(embedded.chains, std::vector<int>(n, 0));
            EXPECT_EQ(embedded.polynomial.Evaluate(zeros),
                      logical.Evaluate(std::vector<int>(n, 0)));
        } else {
            if (!offset) offset = difference;
            EXPECT_NEAR(difference, *offset, 1e-6);
            // The shift is strictly negative: with ratio 1.5 and minimum scale 1, even the
            // smallest int L is trunc(1.5) = 1.
            EXPECT_LT(difference, 0.0);
        }
        client::ClientSolution<double> solution;
        // The energy is left unset because decoding evaluates the logical polynomial itself,
        // without the chain terms.
        solution.values = spins;
        solution.frequency = 3;
        auto decoded = DecodeSolution(n, logical, physical, solution);
        EXPECT_EQ(decoded.values, values);
        EXPECT_EQ(decoded.frequency, 3u);
        EXPECT_DOUBLE_EQ(decoded.energy, static_cast<double>(logical.Evaluate(values)));
    }
}

TEST(PhysicalModelTest, CliqueEmbeddingKeepsEnergiesForEveryKind) {
    auto run = [](auto tag) {
        using P = decltype(tag);
        using V = typename P::Monomial;
        using C = typename P::Coef;
        // The tag's value is unused; it only carries the polynomial type into the generic lambda.
        P logical = RandomQuadratic<V, C>(40, 300, 11);
        PhysicalModel<V, C> physical(std::in_place_index<0>, logical, 40);
        ExpectSameEnergyOnIntactChains<V, C>(40, physical, logical, 1.5);
    };
    run(Poly<Binary, double>());
    run(Poly<Binary, int>());
    run(Poly<Ising, double>());
    run(Poly<Ising, int>());
}

TEST(PhysicalModelTest, SearchedEmbeddingPlacesTermsOnRepresentatives) {
    // Seeding has to come first, as constructing the model below already runs the search.
    random_engine.Seed(99);
    using P = Poly<Binary, double>;
    // 513 is the smallest size beyond the clique layout's limit of 512.
    P logical = RandomQuadratic<Binary, double>(513, 60, 12);
    // The constructor throws if the 60000 ms pass before every interaction is placed, which would
    // fail the test.
    PhysicalModel<Binary, double> physical(std::in_place_index<1>, logical, 513, 60000);
    auto& model = std::get<1>(physical);
    // Each logical term is one physical term: couplers and representative
    // vertices are never shared.
    EXPECT_EQ(model.physical.size(), logical.size());
    EXPECT_EQ(model.physical.constant(), 3.0);
    auto const& e = model.embedder;
    for (auto const& [m, c] : logical) {
        if (m.size() != 1) continue;
        // A variable's index is not its chain's index, so the lookup goes through
        // `logical_to_chain`. The linear term is expected on the chain's lowest vertex id.
        auto const& chain = e.chains[e.logical_to_chain[m[0]]];
        std::uint32_t lowest = *std::min_element(chain.begin(), chain.end());
        EXPECT_EQ(model.physical.Coefficient(Binary{lowest}), c);
    }
    ExpectSameEnergyOnIntactChains<Binary, double>(513, physical, logical, 1.0);
}

TEST(PhysicalModelTest, ChainStrengthScalesWithTheCouplingNorm) {
    using P = Poly<Binary, int>;
    P x0 = Var<P>(0), x1 = Var<P>(1), x2 = Var<P>(2);
    // x0 meets 3 and 4 (norm 5); x1 meets only 3; x2 only 4. Linear terms do
    // not count.
    P logical = 3 * x0 * x1 + 4 * x0 * x2 + 100 * x0;
    CliqueLayoutModel<Binary, int> model(logical, 3);
    auto embedded = ApplyChainStrength(model, 1.0, 1.0);
    auto const& edges = model.embedding.chain_edges;
    // L = 5 for x0: shares 2, 2 and -5 on each of its chain edges.
    auto [a, b] = edges[0][1];
    EXPECT_EQ(embedded.polynomial.Coefficient(Binary{a, b}), -5);
    // Exactly 2 means that b takes one share, from this coupler alone, and none of the 100 of x0.
    EXPECT_EQ(embedded.polynomial.Coefficient(Binary{b}), 2);
    auto [c, d] = edges[1][1];
    // For x1, L = 3 and 3 / 2 truncates to 1, so the shares are 1, 1 and -3.
    EXPECT_EQ(embedded.polynomial.Coefficient(Binary{c, d}), -3);
    EXPECT_EQ(embedded.polynomial.Coefficient(Binary{d}), 1);

    // Strength 0 adds nothing; a negative one is refused.
    EXPECT_EQ(testing::Terms(ApplyChainStrength(model, 0.0, 1.0).polynomial),
              testing::Terms(model.physical));
    try {
        ApplyChainStrength(model, -0.5, 1.0);
        // Reached only when nothing was thrown; the catch then also compares the message, not just
        // the type.
        FAIL();
    } catch (std::out_of_range const& error) {
        EXPECT_STREQ(error.what(), "chain_strength_ratio must be >= 0");
    }

    // A variable without couplings gets the minimum scale: L = ratio.
    using Q = Poly<Ising, double>;
    CliqueLayoutModel<Ising, double> lone(Var<Q>(0) * 2.0, 2);
    auto ising = ApplyChainStrength(lone, 2.5, 1.0);
    auto [p, q] = lone.embedding.chain_edges[0][0];
    // The Ising coupling takes the whole -L, here -(2.5 x 1.0), with no halving and no linear
    // shares.
    EXPECT_DOUBLE_EQ(ising.polynomial.Coefficient(Ising{p, q}), -2.5);
    EXPECT_EQ(ising.qubit_to_variable[5], -1);
}

TEST(PhysicalModelTest, ChainMajorityVotes) {
    using B = Poly<Binary, double>;
    using S = Poly<Ising, double>;
    CliqueLayoutModel<Binary, double> binary(B(), 3);  // chains of 3 vertices
    CliqueLayoutModel<Ising, double> ising(S(), 3);
    CliqueLayoutModel<Binary, double> pairs(B(), 2);  // chains of 2 vertices
    auto values_on = [](std::vector<std::uint32_t> const& chain, std::vector<int> const& v) {
        // The filler 7 is no spin value, so reading a vertex outside the chain would add no vote.
        std::vector<int> values(2000, 7);
        for (std::size_t k = 0; k < chain.size(); ++k) values[chain[k]] = v[k];
        return values;
    };
    auto const& chain = binary.embedding.chains[1];
    struct Case {
        std::vector<int> values;
        int binary, ising;
    };
    // With {1, 0, -1} the 0 and the -1 both count against the single 1. {5, 5, 5} is a 0 to 0 tie
    // and takes the low value, while {1, 5, 5} wins 1 to 0.
    Case const cases[] = {
        {{1, 1, 0}, 1, 1},  {{1, 0, -1}, 0, -1}, {{-1, -1, 1}, 0, -1},
        {{1, 1, -1}, 1, 1}, {{5, 5, 5}, 0, -1},  {{1, 5, 5}, 1, 1},
    };
    for (auto const& c : cases) {
        auto values = values_on(chain, c.values);
        EXPECT_EQ(ChainMajority(binary, 1, values), c.binary);
        // The vertex ids come from the Binary layout; this relies on the Ising layout of equal
        // size using the same chain.
        EXPECT_EQ(ChainMajority(ising, 1, values), c.ising);
    }
    auto tie = values_on(pairs.embedding.chains[0], {1, 0});
    // One vote each is not a majority, so the tie gives 0.
    EXPECT_EQ(ChainMajority(pairs, 0, tie), 0);
    // A short value list reads 0 beyond its end.
    EXPECT_EQ(ChainMajority(binary, 2, std::vector<int>{0, 0, 1}), 0);
}

TEST(PhysicalModelTest, NoVariablesDecodeToAnEmptySolution) {
    client::ClientSolution<double> solution;
    solution.values = {1, 1};
    solution.energy = -4.0;
    solution.frequency = 2;
    PhysicalModel<Binary, double> d(std::in_place_index<0>, Poly<Binary, double>(1.5), 0);
    auto out = DecodeSolution(0, Poly<Binary, double>(1.5), d, solution);
    EXPECT_TRUE(out.values.empty());
    // Neither the constant 1.5 nor the client's -4.0 shows up as the energy; only the frequency is
    // taken over.
    EXPECT_TRUE(std::isnan(out.energy));
    EXPECT_EQ(out.frequency, 2u);
    PhysicalModel<Ising, int> i(std::in_place_index<0>, Poly<Ising, int>(), 0);
    // An int has no NaN, so its largest value stands for the missing energy.
    EXPECT_EQ(DecodeSolution(0, Poly<Ising, int>(), i, solution).energy, 2147483647.0);
}

TEST(PhysicalModelTest, LogicalGraphHasBothArcsOfEveryPair) {
    using P = Poly<Ising, int>;
    P p = 2 * Var<P>(0) * Var<P>(3) - Var<P>(1) * Var<P>(3) + 4 * Var<P>(2) + 1;
    auto g = BuildLogicalGraph(p, 4);
    // Two couplings with two arcs each make 4; the linear term and the constant add none.
    EXPECT_EQ(g.num_arcs, 4u);
    // The weight stays 1 although the coefficient is 2: the graph records only that a pair
    // interacts.
    EXPECT_EQ(g.Weight(0, 3), 1);
    EXPECT_EQ(g.Weight(3, 0), 1);
    EXPECT_EQ(g.Weight(1, 3), 1);
    EXPECT_EQ(g.Weight(2, 2), 0);
    EXPECT_TRUE(g.adjacency[2].empty());
}

}  // namespace
}  // namespace libtarro::minor_embedding
