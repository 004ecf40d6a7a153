/*
 * Checks the reductions in two ways: against the general polynomial operators on random input, and
 * against plain integer arithmetic on small index lists. Random tests draw a polynomial and a
 * monomial or variable, then compare the term maps of both routes. Fold tests rename the indices
 * of a result to a dense range with Slots and Compact, evaluate it on the assignments of its kind
 * and compare with a loop over the original list. Further tests pin exact coefficients, empty and
 * repeated input, and the symbol a result carries.
 */
#include "core/reduce.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "core/poly_test_util.hpp"

namespace libtarro {
namespace {

using testing::KindAssignments;
using testing::RandomPoly;
using testing::Terms;
using testing::Var;

using Key = std::vector<Index>;

// The fixture holds no state; it only carries the polynomial type, so each test body reads its
// kind and coefficient from TypeParam.
template <class P>
class ReduceTyped : public ::testing::Test {};
using PolyTypes = ::testing::Types<Poly<Binary, double>, Poly<Binary, int>, Poly<Ising, double>,
                                   Poly<Ising, int>>;
TYPED_TEST_SUITE(ReduceTyped, PolyTypes);

// Parameterised by coefficient alone, because OR, XOR and colliding monomial products are tested
// for Binary only.
template <class C>
class ReduceBinary : public ::testing::Test {};
using Coefs = ::testing::Types<double, int>;
TYPED_TEST_SUITE(ReduceBinary, Coefs);

/// Index lists with repeats and the unsigned extremes, the inputs of every
/// variable fold below.
std::vector<std::vector<Index>> const kIndexLists = {
    {}, {5}, {0, 1, 2}, {2, 2, 5}, {1, 1}, {3, 0, 3, 1, 3}, {4294967295u, 0, 7}};

/// Position of each distinct index in a compact assignment vector.
std::map<Index, int> Slots(std::vector<Index> const& idx) {
    std::map<Index, int> slots;
    // The size is read before the insertion, so a new index gets the next free slot, and emplace
    // leaves a repeated one untouched. {3, 0, 3, 1, 3} gives 3→0, 0→1, 1→2.
    for (Index i : idx) slots.emplace(i, static_cast<int>(slots.size()));
    return slots;
}

/// The polynomial with its indices renamed to 0..k-1, so it can be evaluated.
template <class P>
P Compact(P const& p, std::map<Index, int> const& slots) {
    P r;
    for (auto const& [m, c] : p) {
        std::vector<Index> idx;
        for (Index i : m) idx.push_back(static_cast<Index>(slots.at(i)));
        // Renaming can reverse the order of indices: with 3→0 and 0→1, the monomial {0, 3} arrives
        // here as 1, 0. Building it through the range constructor restores the canonical form.
        // Distinct indices have distinct slots, so no two terms merge, and slots.at throws if a
        // result holds an index that was not in the input list.
        r.AddTerm(typename P::Monomial(idx.begin(), idx.end()), c);
    }
    return r;
}

// ---------------------------------------------------------------------------
// Folds over polynomials
// ---------------------------------------------------------------------------

TYPED_TEST(ReduceTyped, SumPolyAddsInOrderAndStartsFromZero) {
    using P = TypeParam;
    using C = typename P::Coef;
    std::vector<P> none;
    EXPECT_TRUE(SumPoly(none.begin(), none.end()).empty());

    // The terms 2 and -2 on variable 0 cancel, so its key has to vanish from the sum instead of
    // staying with coefficient 0.
    std::vector<P> ps = {Var<P>(0) * C(2), Var<P>(1), Var<P>(0) * C(-2)};
    EXPECT_EQ(Terms(SumPoly(ps.begin(), ps.end())), (std::map<Key, C>{{{1}, C(1)}}));
    // Operands are read, never moved from.
    EXPECT_EQ(Terms(ps[0]), (std::map<Key, C>{{{0}, C(2)}}));
}

// ---------------------------------------------------------------------------
// Single-monomial product: the same as the product with a one-term polynomial
// ---------------------------------------------------------------------------

TYPED_TEST(ReduceTyped, MonomialProductMatchesPolyProduct) {
    using P = TypeParam;
    using V = typename P::Monomial;
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        P p = RandomPoly<P>(rng, 4);
        std::vector<Index> idx;
        // Draws zero to two indices below 4, possibly equal. That covers the constant monomial, a
        // single variable, a true pair, and a repeat such as {1, 1}, which is x_1 for Binary and 1
        // for Ising.
        for (int k = static_cast<int>(rng() % 3); k > 0; --k) idx.push_back(rng() % 4);
        V m(idx.begin(), idx.end());
        P one_term;
        one_term += V(m);
        P expected = p * one_term;

        P out_of_place = p * m;
        EXPECT_EQ(Terms(out_of_place), Terms(expected));
        EXPECT_EQ(out_of_place.symbol, P::DefaultSymbol());

        P in_place = p;
        // A symbol set by hand shows that the in-place product replaces only the terms of p;
        // assigning the whole temporary result would bring the default symbol with it.
        in_place.symbol = '!';
        in_place *= m;
        EXPECT_EQ(Terms(in_place), Terms(expected));
        EXPECT_EQ(in_place.symbol, '!');
    }
}

TYPED_TEST(ReduceBinary, MonomialProductCollidingTermsAccumulate) {
    using C = TypeParam;
    using P = Poly<Binary, C>;
    // Multiplying by x_0 turns the constant's empty key into {0}, which the x_0 term already
    // occupies. Overwriting would leave coefficient 1 instead of 2; in the second case the two
    // contributions are 1 and -1, and the term must disappear.
    P one_plus_x = Var<P>(0) + C(1);
    P p = one_plus_x;
    p *= Binary{0};
    EXPECT_EQ(Terms(p), (std::map<Key, C>{{{0}, C(2)}}));  // x·(1 + x) = 2x
    P one_minus_x = C(1) - Var<P>(0);
    EXPECT_TRUE((one_minus_x * Binary{0}).empty());  // x·(1 − x) = 0
}

TYPED_TEST(ReduceBinary, OrAndXorWithVariableMatchPolyOperators) {
    using C = TypeParam;
    using P = Poly<Binary, C>;
    // The fixed seed makes a failing round repeatable. The polynomials need not be 0/1-valued,
    // since both routes are compared as expanded terms and not as logical values.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        P p = RandomPoly<P>(rng, 4);
        Index v = rng() % 4;
        P or_in_place = p;
        or_in_place |= Binary{v};
        P expected_or = p;
        expected_or |= Var<P>(v);
        EXPECT_EQ(Terms(or_in_place), Terms(expected_or));

        P xor_in_place = p;
        xor_in_place ^= Binary{v};
        P expected_xor = p;
        expected_xor ^= Var<P>(v);
        EXPECT_EQ(Terms(xor_in_place), Terms(expected_xor));
    }
}

// ---------------------------------------------------------------------------
// Folds over variables, checked by evaluation on every assignment
// ---------------------------------------------------------------------------

TYPED_TEST(ReduceTyped, VariableFoldsEvaluateLikeTheirDefinition) {
    using P = TypeParam;
    using V = typename P::Monomial;
    for (auto const& idx : kIndexLists) {
        SCOPED_TRACE(::testing::PrintToString(idx));
        auto slots = Slots(idx);
        P sum = Compact(SumPolyOfVariables<V, typename P::Coef>(idx), slots);
        P pairs = Compact(PairSumOfVariables<V, typename P::Coef>(idx), slots);
        P prod = Compact(ProductOfVariables<V, typename P::Coef>(idx), slots);
        for (auto const& x : KindAssignments<V>(static_cast<int>(slots.size()))) {
            // Expected values run over positions, not distinct indices, so repeats count each
            // time. For Binary {2, 2, 5} with x_2 = 1 and x_5 = 0: s = 2, ps = 1 from the pair (2,
            // 2), pr = 0. An empty list leaves 0, 0 and 1, the values of the empty folds.
            long s = 0, ps = 0, pr = 1;
            for (std::size_t i = 0; i < idx.size(); ++i) {
                int xi = x[slots.at(idx[i])];
                s += xi;
                pr *= xi;
                for (std::size_t j = i + 1; j < idx.size(); ++j) ps += xi * x[slots.at(idx[j])];
            }
            EXPECT_EQ(sum.Evaluate(x), s);
            EXPECT_EQ(pairs.Evaluate(x), ps);
            EXPECT_EQ(prod.Evaluate(x), pr);
        }
        // Evaluation alone would accept a product spread over several terms; the size check
        // requires a single monomial.
        EXPECT_LE((ProductOfVariables<V, typename P::Coef>(idx).size()), 1u);
    }
}

TYPED_TEST(ReduceTyped, VariableFoldsOfKnownInputs) {
    using P = TypeParam;
    using V = typename P::Monomial;
    using C = typename P::Coef;
    bool const binary = std::is_same_v<V, Binary>;
    std::vector<Index> const twice = {2, 2, 5};
    // Pairs of positions: (2,2) gives q_2 (Binary) or the constant 1 (Ising).
    EXPECT_EQ(Terms(PairSumOfVariables<V, C>(twice)),
              binary ? (std::map<Key, C>{{{2, 5}, C(2)}, {{2}, C(1)}})
                     : (std::map<Key, C>{{{2, 5}, C(2)}, {{}, C(1)}}));
    EXPECT_EQ(Terms(SumPolyOfVariables<V, C>(twice)), (std::map<Key, C>{{{2}, C(2)}, {{5}, C(1)}}));
    EXPECT_EQ(Terms(ProductOfVariables<V, C>(twice)),
              binary ? (std::map<Key, C>{{{2, 5}, C(1)}}) : (std::map<Key, C>{{{5}, C(1)}}));
    EXPECT_EQ(Terms(ProductOfVariables<V, C>({})), (std::map<Key, C>{{{}, C(1)}}));
    EXPECT_TRUE((PairSumOfVariables<V, C>(std::vector<Index>{9}).empty()));
    EXPECT_EQ((SumPolyOfVariables<V, C>({}).symbol), P::DefaultSymbol());
}

TEST(ReduceIsing, NewResultsTakeTheCurrentSymbol) {
    // Ising::symbol is shared by the whole process, so it is put back at the end for later tests
    // that compare with the default. The EXPECT checks do not stop the test on failure, so the
    // restoring line is still reached.
    char const saved = Ising::symbol;
    Ising::symbol = 'z';
    std::vector<Index> const idx = {0, 1};
    EXPECT_EQ((SumPolyOfVariables<Ising, int>(idx).symbol), 'z');
    EXPECT_EQ((PairSumOfVariables<Ising, double>(idx).symbol), 'z');
    EXPECT_EQ((ProductOfVariables<Ising, int>(idx).symbol), 'z');
    Ising::symbol = saved;
}

TYPED_TEST(ReduceBinary, LogicalFoldsEvaluateLikeTheirDefinition) {
    using C = TypeParam;
    using P = Poly<Binary, C>;
    for (auto const& idx : kIndexLists) {
        SCOPED_TRACE(::testing::PrintToString(idx));
        auto slots = Slots(idx);
        P any = Compact(UnionOfVariables<C>(idx), slots);
        P all = Compact(IntersectionOfVariables<C>(idx), slots);
        P odd = Compact(SymmetricDifferenceOfVariables<C>(idx), slots);
        for (auto const& x : KindAssignments<Binary>(static_cast<int>(slots.size()))) {
            // Each accumulator starts at the neutral value of its operation, which is also what
            // the fold returns for an empty list. For {1, 1} with x_1 = 1 the loop ends at o = 1,
            // a = 1, p = 0.
            int o = 0, a = 1, p = 0;
            for (Index i : idx) {
                int xi = x[slots.at(i)];
                o |= xi;
                a &= xi;
                p ^= xi;
            }
            EXPECT_EQ(any.Evaluate(x), o);
            EXPECT_EQ(all.Evaluate(x), a);
            EXPECT_EQ(odd.Evaluate(x), p);
        }
    }
}

TYPED_TEST(ReduceBinary, LogicalFoldsExpandFully) {
    using C = TypeParam;
    std::vector<Index> const three = {0, 1, 2};
    // A product of k variables has coefficient 1 for odd k and -1 for even k. With all three set,
    // 3 - 3 + 1 = 1.
    EXPECT_EQ(Terms(UnionOfVariables<C>(three)), (std::map<Key, C>{{{0}, C(1)},
                                                                   {{1}, C(1)},
                                                                   {{2}, C(1)},
                                                                   {{0, 1}, C(-1)},
                                                                   {{0, 2}, C(-1)},
                                                                   {{1, 2}, C(-1)},
                                                                   {{0, 1, 2}, C(1)}}));
    // Here a product of k variables has coefficient (-2)^(k-1). With all three set, 3 - 6 + 4 = 1,
    // the parity of three.
    EXPECT_EQ(Terms(SymmetricDifferenceOfVariables<C>(three)),
              (std::map<Key, C>{{{0}, C(1)},
                                {{1}, C(1)},
                                {{2}, C(1)},
                                {{0, 1}, C(-2)},
                                {{0, 2}, C(-2)},
                                {{1, 2}, C(-2)},
                                {{0, 1, 2}, C(4)}}));
    // 2^n − 1 terms for n distinct variables.
    std::vector<Index> const six = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(UnionOfVariables<C>(six).size(), 63u);
    EXPECT_EQ(SymmetricDifferenceOfVariables<C>(six).size(), 63u);
    EXPECT_TRUE(UnionOfVariables<C>({}).empty());
    // After the first step p = x_3; the second adds (1 - 2·x_3)·x_3 = -x_3, which leaves no term.
    EXPECT_TRUE(SymmetricDifferenceOfVariables<C>(std::vector<Index>{3, 3}).empty());
    EXPECT_EQ(Terms(IntersectionOfVariables<C>({})), (std::map<Key, C>{{{}, C(1)}}));
}

}  // namespace
}  // namespace libtarro
