// Method selection, renumbering into logical indices, and the substitution
// reduction's reuse of pairs and its penalties.

#include "core/quadratizer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "core/poly_test_util.hpp"
#include "core/reduction_test_util.hpp"

namespace libtarro {
namespace {

using testing::FullTerm;
using testing::Terms;
using M = QuadratizationMethod;
using Table = std::map<std::vector<Index>, double>;

template <class C>
typename Poly<Binary, C>::value_type OneTerm(std::vector<Index> idx, C c) {
    return {Binary(idx.begin(), idx.end()), c};
}

Poly<Binary, double> QuadraticSample() {
    Poly<Binary, double> p;
    p.AddTerm(Binary{}, 1.5);
    p.AddTerm(Binary{2}, -1.0);
    p.AddTerm(Binary{0, 1}, 2.0);
    p.AddTerm(Binary{1, 2}, -3.0);
    return p;
}

TEST(Quadratize, EmptyAndQuadraticInputsDrawNothing) {
    for (int method = 0; method <= 5; ++method) {
        Quadratizer q;
        q.method = static_cast<M>(method);
        q.next_index = 3;
        EXPECT_TRUE(Quadratizer::Quadratize(Poly<Binary, int>{}, q).empty()) << method;
        auto const r = Quadratizer::Quadratize(QuadraticSample(), q);
        // Without pairs in the table, no method changes a quadratic term.
        EXPECT_EQ(Terms(r), Terms(QuadraticSample())) << method;
        EXPECT_EQ(q.next_index, 3u) << method;
        EXPECT_TRUE(q.substitution_table.empty());
    }
    Quadratizer q;
    EXPECT_TRUE(Quadratizer::IsingReduce(Poly<Ising, double>{}, q).empty());
    Poly<Ising, int> spins;
    spins.AddTerm(Ising{}, 5);
    spins.AddTerm(Ising{1}, -2);
    spins.AddTerm(Ising{0, 4}, 3);
    EXPECT_EQ(Terms(Quadratizer::IsingReduce(spins, q)), Terms(spins));
    EXPECT_EQ(q.next_index, 0u);
}

TEST(Quadratize, MethodsWithoutARoutineOfTheirOwnAreIshikawa) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 10; ++trial) {
        auto const p = testing::RandomPoly<Poly<Binary, double>>(rng, 8, 8, 6);
        std::vector<std::map<std::vector<Index>, double>> results;
        for (int method : {0, 3, 5, -1}) {
            Quadratizer q;
            q.method = static_cast<M>(method);
            q.next_index = 8;
            results.push_back(Terms(Quadratizer::Quadratize(p, q)));
        }
        for (auto const& r : results) EXPECT_EQ(r, results[0]) << trial;
    }
}

TEST(Quadratize, ModelVariablesAreRenumberedBeforeTheAuxiliary) {
    Poly<Binary, double> p;
    p.AddTerm(Binary{3, 7, 9}, 1.0);
    for (int method : {0, 1, 2, 3, 4}) {
        Quadratizer q;
        q.method = static_cast<M>(method);
        auto const logical = Quadratizer::MapVariables(p, q);
        EXPECT_EQ(Terms(logical), (Table{{{0, 1, 2}, 1.0}}));
        EXPECT_EQ(q.next_index, 3u);
        auto const r = Quadratizer::Quadratize(logical, q);
        EXPECT_EQ(q.next_index, 4u) << method;
        EXPECT_EQ(r.VariableSet(), (std::set<Index>{0, 1, 2, 3})) << method;
    }
}

TEST(MapVariables, UsesTheMapAndMergesTermsThatMeet) {
    Quadratizer q;
    q.index_map = {{10, 1}, {11, 1}, {12, 0}};
    q.next_index = 2;
    Poly<Binary, int> p;
    p.AddTerm(Binary{10}, 2);
    p.AddTerm(Binary{11}, 3);
    p.AddTerm(Binary{10, 11}, 4);  // x_1 x_1 = x_1
    p.AddTerm(Binary{12, 40}, 5);  // 40 is new
    Poly<Binary, int> const before = p;
    auto const r = Quadratizer::MapVariables(p, q);
    EXPECT_EQ(Terms(r), (std::map<std::vector<Index>, int>{{{1}, 9}, {{0, 2}, 5}}));
    EXPECT_EQ(q.next_index, 3u);
    EXPECT_EQ(q.index_map.at(40), 2u);
    EXPECT_EQ(Terms(p), Terms(before));

    // Ising: s_1 s_1 = 1, and the result keeps the input's symbol.
    Poly<Ising, double> s;
    s.symbol = 't';
    s.AddTerm(Ising{10, 11}, 2.0);
    s.AddTerm(Ising{}, -2.0);
    auto const rs = Quadratizer::MapVariables(s, q);
    EXPECT_TRUE(rs.empty());
    EXPECT_EQ(rs.symbol, 't');
}

// ----------------------------------------------------------------------
// Substitution
// ----------------------------------------------------------------------

/// Restores the process-wide multiplier after a test changes it.
class SubstitutionTest : public ::testing::Test {
protected:
    void TearDown() override { substituion_multiplier = 1.01; }
};

TEST_F(SubstitutionTest, InOrderReplacesTheFirstPairAndAddsItsPenalty) {
    Poly<Binary, double> p;
    p.AddTerm(Binary{1, 2, 3}, 2.0);
    Quadratizer q;
    q.method = static_cast<M>(4);
    q.next_index = 4;
    auto const r = Quadratizer::Quadratize(p, q);
    EXPECT_EQ(q.next_index, 5u);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_DOUBLE_EQ(r.Coefficient(Binary{3, 4}), 2.0);
    EXPECT_DOUBLE_EQ(r.Coefficient(Binary{1, 2}), 2.02);
    EXPECT_DOUBLE_EQ(r.Coefficient(Binary{1, 4}), -4.04);
    EXPECT_DOUBLE_EQ(r.Coefficient(Binary{2, 4}), -4.04);
    EXPECT_DOUBLE_EQ(r.Coefficient(Binary{4}), 6.06);
}

TEST_F(SubstitutionTest, ASharedPairGetsOneAuxiliaryAndTheLargerSideWeight) {
    Poly<Binary, double> p;
    p.AddTerm(Binary{1, 2, 3}, 2.0);
    p.AddTerm(Binary{1, 2, 4}, -3.0);
    Quadratizer q;
    q.method = static_cast<M>(4);
    q.next_index = 5;
    auto const r = Quadratizer::Quadratize(p, q);
    EXPECT_EQ(q.next_index, 6u);
    EXPECT_DOUBLE_EQ(r.Coefficient(Binary{1, 2}), 3.03);
    EXPECT_DOUBLE_EQ(r.Coefficient(Binary{5}), 9.09);
}

TEST_F(SubstitutionTest, InOrderLeavesQuadraticTermsAloneEvenWithTheirPairKnown) {
    Quadratizer q;
    q.substitution_table = {{{0, 1}, 7}};
    PairWeights<double> w;
    for (auto idx : {std::vector<Index>{}, {0}, {0, 1}}) {
        auto const r = Quadratizer::SubstituteTermInOrder<double>(OneTerm(idx, 1.5),
                                                                  q.substitution_table, w, q, 2);
        EXPECT_EQ(Terms(r), (Table{{idx, 1.5}}));
    }
    EXPECT_TRUE(w.empty());
}

TEST_F(SubstitutionTest, SubstituteTermReusesKnownPairsRepeatedly) {
    struct Case {
        char const* name;
        SubstitutionTable table;
        std::vector<Index> term;
        std::vector<Index> want;
        std::vector<IndexPair> recorded;
        Index drawn;
    } const cases[] = {
        {"chain of known pairs",
         {{{1, 2}, 10}, {{3, 4}, 11}, {{10, 11}, 12}},
         {1, 2, 3, 4},
         {12},
         {{1, 2}, {3, 4}, {10, 11}},
         0},
        {"known pair then a leftover", {{{1, 2}, 10}}, {1, 2, 3}, {3, 10}, {{1, 2}}, 0},
        {"fresh pairs front to back", {}, {1, 2, 3, 4, 5}, {21, 22}, {{1, 2}, {3, 4}, {5, 20}}, 3},
        {"known quadratic pair", {{{1, 2}, 10}}, {1, 2}, {10}, {{1, 2}}, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Quadratizer q;
        q.substitution_table = c.table;
        q.next_index = 20;
        PairWeights<double> w;
        auto const r = Quadratizer::SubstituteTerm<double>(OneTerm(c.term, -2.5),
                                                           q.substitution_table, w, q, 2);
        EXPECT_EQ(Terms(r), (Table{{c.want, -2.5}}));
        EXPECT_EQ(q.next_index, 20 + c.drawn);
        ASSERT_EQ(w.size(), c.recorded.size());
        for (auto const& pair : c.recorded) {
            ASSERT_TRUE(w.contains(pair)) << pair.first << "," << pair.second;
            EXPECT_EQ(w.at(pair).negative, -2.5);
            EXPECT_EQ(w.at(pair).positive, 0.0);
        }
    }
    // The fresh pairs are stored for later terms.
    Quadratizer q;
    q.next_index = 20;
    PairWeights<double> w;
    Quadratizer::SubstituteTerm<double>(OneTerm({1, 2, 3, 4, 5}, 1.0), q.substitution_table, w, q,
                                        2);
    EXPECT_EQ(q.substitution_table.at({1, 2}), 20u);
    EXPECT_EQ(q.substitution_table.at({3, 4}), 21u);
    EXPECT_EQ(q.substitution_table.at({5, 20}), 22u);
}

TEST_F(SubstitutionTest, PairsAreSharedAcrossPolynomialsButPenalisedInEach) {
    Poly<Binary, double> p1, p2;
    p1.AddTerm(Binary{0, 1, 2}, 1.0);
    p2.AddTerm(Binary{0, 1, 3}, 4.0);
    Quadratizer q;
    q.method = M::SUBSTITUTION;
    q.next_index = 4;
    auto const r1 = Quadratizer::Quadratize(p1, q);
    auto const r2 = Quadratizer::Quadratize(p2, q);
    EXPECT_EQ(q.next_index, 5u);
    EXPECT_DOUBLE_EQ(r1.Coefficient(Binary{4}), 3 * 1.01);
    EXPECT_DOUBLE_EQ(r2.Coefficient(Binary{4}), 3 * 4 * 1.01);
    EXPECT_DOUBLE_EQ(r2.Coefficient(Binary{3, 4}), 4.0);

    // A known pair turns a quadratic term into a linear one, with its penalty.
    Poly<Binary, double> quad;
    quad.AddTerm(Binary{0, 1}, 2.0);
    auto const r3 = Quadratizer::Quadratize(quad, q);
    EXPECT_EQ(Terms(r3),
              (Table{{{4}, 2.0 + 3 * 2.02}, {{0, 1}, 2.02}, {{0, 4}, -4.04}, {{1, 4}, -4.04}}));
}

TEST_F(SubstitutionTest, MultiplierScalesLaterPenalties) {
    auto penalty_of = [](auto a) {
        using C = decltype(a);
        Quadratizer q;
        q.method = M::SUBSTITUTION;
        q.next_index = 3;
        return Quadratizer::Quadratize(FullTerm<Binary, C>(3, a), q).Coefficient(Binary{0, 1});
    };
    // int weights: truncated product, or the sign when that truncates to 0.
    struct Case {
        double multiplier;
        int w0;
        int want;
    } const cases[] = {{1.01, 1, 1}, {1.01, 99, 99}, {1.01, 100, 101},    {0.5, 1, 1},
                       {0.5, 3, 1},  {0.0, 7, 1},    {1e12, 5, INT32_MAX}};
    for (auto const& c : cases) {
        substituion_multiplier = c.multiplier;
        EXPECT_EQ(penalty_of(c.w0), c.want) << c.multiplier << " x " << c.w0;
    }
    substituion_multiplier = 0.0;
    EXPECT_EQ(penalty_of(2.0), 0.0);
    substituion_multiplier = 2.0;
    EXPECT_EQ(penalty_of(2.0), 4.0);
}

}  // namespace
}  // namespace libtarro
