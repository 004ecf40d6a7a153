// The quadratic model: variable mapping, logical forms, penalties, appending
// and the int -> double conversion.

#include "model/quadratic_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace libtarro {
namespace {

// P appears here only inside nested type names, so it cannot be deduced from a braced list and
// callers must name it, as in Sum<BPoly>. An empty index list gives the empty monomial, which is
// how the tests write a constant.
template <class P>
P Sum(std::initializer_list<std::pair<std::vector<Index>, typename P::Coef>> terms) {
    P p;
    for (auto const& [idx, c] : terms) p.AddTerm(typename P::Monomial(idx.begin(), idx.end()), c);
    return p;
}

using BPoly = Poly<Binary, double>;
using BIntPoly = Poly<Binary, int>;
using BModel = DoubleModel<Binary>;
using BIntModel = IntModel<Binary>;

// Copies into an ordered std::map so that a test can compare against a literal without depending
// on the iteration order of IndexMap.
std::map<Index, Index> Mapping(IndexMap const& m) { return {m.begin(), m.end()}; }

/// Value of p at the bits of `bits` (variable i = bit i).
template <class C>
C Value(Poly<Binary, C> const& p, std::uint32_t bits, std::size_t n) {
    // The vector has one entry per variable, so n must exceed the largest index in p. It must also
    // stay at 32 or below, because shifting a 32-bit value by 32 or more is undefined. With bits =
    // 5 and n = 3 the values are 1, 0, 1.
    std::vector<int> values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = (bits >> i) & 1;
    return p.Evaluate(values);
}

TEST(QuadraticModel, CubicObjectiveGetsOneAuxiliaryAfterItsVariables) {
    // A single term of degree three cannot be stored as a quadratic form, so the reduction has to
    // bring in an extra variable.
    BModel model(Sum<BPoly>({{{0, 1, 2}, 1.0}}));
    EXPECT_EQ(model.num_input_vars(), 3u);
    EXPECT_EQ(model.num_logical_vars(), 4u);
    // The auxiliary counts as a logical variable, index 3, but has no entry here because no input
    // variable stands behind it.
    EXPECT_EQ(Mapping(model.index_map()), (std::map<Index, Index>{{0, 0}, {1, 1}, {2, 2}}));
    // Minimising over the auxiliary gives back the objective.
    BPoly const& logical = model.logical_poly();
    for (std::uint32_t x = 0; x < 8; ++x) {
        // Bits 0 to 2 are the inputs and 8u sets bit 3, the auxiliary, so the two calls try it at
        // 0 and at 1. The smaller value must equal x0 x1 x2, which is 1 at x = 7 and 0 elsewhere.
        double best = std::min(Value(logical, x, 4), Value(logical, x | 8u, 4));
        EXPECT_DOUBLE_EQ(best, (x == 7) ? 1.0 : 0.0) << x;
    }
}

TEST(QuadraticModel, InputVariablesOfObjectiveAndConstraintsAreNumberedInAscendingOrder) {
    // The constraint's variable 5 lies between the objective's 3 and 7. Numbering the objective
    // first and the constraint afterwards would give 5 the index 2, so this choice tells the two
    // schemes apart.
    BPoly objective = Sum<BPoly>({{{3, 7}, 1.0}});
    auto c = constraint::Penalty(Sum<BPoly>({{{5}, 1.0}}), "");
    BModel model(objective, c);
    EXPECT_EQ(Mapping(model.index_map()), (std::map<Index, Index>{{3, 0}, {5, 1}, {7, 2}}));
    ASSERT_EQ(model.constraint_terms().size(), 1u);
    // The second member is the weight, and a constraint passed without one gets 1.0.
    EXPECT_EQ(model.constraint_terms()[0].second, 1.0);
    // The stored penalty and mapped polynomial are in logical indices.
    EXPECT_EQ(model.constraint_terms()[0].first.penalty->Coefficient(Binary{1}), 1.0);
    EXPECT_EQ(model.constraint_terms()[0].first.logical_poly->Coefficient(Binary{1}), 1.0);
    // The constraint keeps its own polynomial in input indices.
    EXPECT_EQ(model.constraint_terms()[0].first.poly.Coefficient(Binary{5}), 1.0);
}

// Input variables of the objective and of every constraint, however they
// overlap, get logical indices 0, 1, ... in ascending input order, and the
// objective's auxiliaries come after all of them.
TEST(QuadraticModel, RandomObjectivesAndConstraintsNumberTheUnionInAscendingOrder) {
    // The fixed seed makes the engine produce the same raw sequence on each run, so a failing
    // round can be repeated.
    std::mt19937 rng(23);
    constexpr Index kFar = 4000000000u;
    std::uniform_int_distribution<Index> near(0, 40);
    for (int round = 0; round < 50; ++round) {
        // About one draw in eight falls between 3999999960 and 4000000000, the rest between 0 and
        // 40. The narrow ranges make variables overlap between terms, while the wide gap between
        // them rules out numbering by plain offset.
        auto const draw = [&] { return rng() % 8 == 0 ? kFar - near(rng) : near(rng); };
        std::set<Index> want;
        BPoly objective;
        // Between zero and five terms, so an empty objective is among the cases.
        for (int t = static_cast<int>(rng() % 6); t > 0; --t) {
            std::vector<Index> idx;
            // Even rounds draw one or two indices per term and stay within degree two. Odd rounds
            // draw up to three, so some of their objectives need auxiliaries.
            for (int d = 1 + static_cast<int>(rng() % (round % 2 == 0 ? 2 : 3)); d > 0; --d) {
                idx.push_back(draw());
            }
            // The coefficients run from 2 to 6. Being positive, they cannot cancel when the same
            // monomial is drawn twice, so no drawn variable disappears that way.
            objective.AddTerm(Binary(idx.begin(), idx.end()), 1.0 + static_cast<double>(t));
        }
        // The expected variables are read back from the finished polynomial rather than from the
        // draws, so whatever merging happened while it was built is already reflected.
        for (auto const& [m, c] : objective) want.insert(m.begin(), m.end());
        BModel::TermList terms;
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
            BPoly p;
            for (int t = 1 + static_cast<int>(rng() % 3); t > 0; --t) {
                p.AddTerm(Binary{draw()}, 1.0);
            }
            for (auto const& [m, c] : p) want.insert(m.begin(), m.end());
            terms.emplace_back(constraint::Penalty(p, ""), 1.0);
        }
        BModel model(objective, terms);
        std::map<Index, Index> expected;
        // The set iterates in ascending order and size() is read before the insertion, so {2, 5,
        // 9} maps to 0, 1 and 2.
        for (Index i : want) expected.emplace(i, static_cast<Index>(expected.size()));
        EXPECT_EQ(Mapping(model.index_map()), expected) << "round " << round;
        // A lower bound, because a cubic term adds auxiliaries on top of the input variables.
        EXPECT_GE(model.num_logical_vars(), want.size());
    }
}

TEST(QuadraticModel, MatrixFormMapsRowsThenUnseenConstraintVariables) {
    // Three rows give the variables 0 to 2, including row 2, for which no entry is set.
    QuboMatrix<double> q(3);
    q.at(0, 1) = 2.0;
    // Variable 1 is already a row of the matrix, so 7 alone is new and takes the next index, 3.
    auto c = constraint::EqualTo(Sum<BPoly>({{{1}, 1.0}, {{7}, 1.0}}), 1.0, "");
    BModel model(q, 0.5, c);
    // Both flags are read before logical_poly() is called further down, while the model has been
    // given nothing but a matrix.
    EXPECT_TRUE(model.from_matrix());
    EXPECT_FALSE(model.has_logical_poly());
    EXPECT_EQ(Mapping(model.index_map()), (std::map<Index, Index>{{0, 0}, {1, 1}, {2, 2}, {7, 3}}));
    EXPECT_EQ(model.num_logical_vars(), 4u);
    auto [matrix, constant] = model.logical_matrix();
    // The matrix has grown from three rows to four, so that it also covers the variable brought in
    // by the constraint.
    EXPECT_EQ(matrix.size(), 4u);
    EXPECT_EQ(matrix(0, 1), 2.0);
    EXPECT_EQ(constant, 0.5);
    // The logical polynomial of a matrix model is the matrix plus the constant.
    EXPECT_EQ(model.logical_poly().Coefficient(Binary{0, 1}), 2.0);
    EXPECT_EQ(model.logical_poly().constant(), 0.5);
}

TEST(QuadraticModel, LogicalModelFormsAddTheWeightedPenalties) {
    // Objective x0 x1, constraint x0 + x1 == 1 of weight 3: (x0 + x1 - 1)^2.
    BPoly objective = Sum<BPoly>({{{0, 1}, 1.0}});
    auto c = constraint::EqualTo(Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}}), 1.0, "");
    BModel model(objective, ConstraintTerm<Binary, double, double>(c, 3.0));
    BPoly total = model.logical_model_poly();
    auto [matrix, constant] = model.logical_model_matrix();
    for (std::uint32_t x = 0; x < 4; ++x) {
        int s = (x & 1) + ((x >> 1) & 1);
        // Gives 3 at x = 0, where the constraint is missed by one, 0 at x = 1 and x = 2, and 1 + 3
        // = 4 at x = 3, where the objective adds its own 1.
        double expected = (x == 3 ? 1.0 : 0.0) + 3.0 * (s - 1) * (s - 1);
        EXPECT_DOUBLE_EQ(Value(total, x, 2), expected) << x;
        // x stays below 4, so x >> 1 is already a single bit and needs no mask. The matrix does
        // not carry the constant, which therefore has to be added.
        EXPECT_DOUBLE_EQ(matrix.Evaluate(std::vector<int>{int(x & 1), int(x >> 1)}) + constant,
                         expected)
            << x;
    }
    // The stored matrix holds the objective only.
    auto [plain, plain_constant] = model.logical_matrix();
    // With x * x = x the weighted penalty expands to 3 - 3 x0 - 3 x1 + 6 x0 x1. Had it leaked into
    // the stored matrix, this entry would be -3 and the constant 3.
    EXPECT_EQ(plain(0, 0), 0.0);
    EXPECT_EQ(plain_constant, 0.0);
}

TEST(QuadraticModel, AppendingNumbersNewVariablesAfterEveryExistingOne) {
    BModel model(Sum<BPoly>({{{0, 1, 2}, 1.0}}));  // logical 0..2, auxiliary 3
    BPoly logical_before = model.logical_poly();
    auto [matrix, constant] = model.logical_matrix();
    EXPECT_EQ(matrix.size(), 4u);
    // operator+ returns an extended copy and leaves its left side alone, while += below changes
    // the model itself. Both give variable 9 the index 4, after the auxiliary 3, so existing
    // indices keep their meaning.
    BModel copy = model + constraint::Penalty(Sum<BPoly>({{{9}, 1.0}}), "");
    EXPECT_EQ(model.constraint_terms().size(), 0u);
    EXPECT_EQ(copy.constraint_terms().size(), 1u);
    EXPECT_EQ(copy.index_map().at(9), 4u);
    model += constraint::Penalty(Sum<BPoly>({{{9}, 1.0}}), "");
    EXPECT_EQ(model.index_map().at(9), 4u);
    EXPECT_EQ(model.num_logical_vars(), 5u);
    EXPECT_EQ(model.logical_matrix().first.size(), 5u);
    // The matrix grows inside the same object: the reference bound before the append still names
    // the model's matrix, now of size 5.
    EXPECT_EQ(&model.logical_matrix().first, &matrix);
    EXPECT_EQ(model.logical_poly().size(), logical_before.size());
}

TEST(QuadraticModel, FailedAppendLeavesNoTermWithoutPenalty) {
    BModel model(Sum<BPoly>({{{0}, 1.0}}));
    // The third part of this constraint is its penalty function, which throws when the model asks
    // for the penalty during the append.
    Constraint<Binary, double> broken(
        Sum<BPoly>({{{1}, 1.0}}),
        [](BPoly const&, Quadratizer&) -> BPoly { throw std::invalid_argument("no penalty"); }, "");
    EXPECT_THROW(model += broken, std::invalid_argument);
    EXPECT_EQ(model.constraint_terms().size(), 0u);
    // Summing the penalties must still work after the failed append, which it could not if a term
    // had been kept without one.
    EXPECT_NO_THROW(model.ConstraintPenalty());
}

TEST(QuadraticModel, ZeroWeightContributesNothing) {
    auto c = constraint::Penalty(Sum<BPoly>({{{0}, 1.0}}), "");
    BModel model(BPoly{}, ConstraintTerm<Binary, double, double>(c, 0.0));
    EXPECT_TRUE(model.ConstraintPenalty().empty());
    // The penalty is stored unweighted and the weight is applied when ConstraintPenalty() runs.
    // Changing the weight in place from 0.0 to 2.0 therefore takes effect on the next call, giving
    // 2.0 * 1.0.
    model.term_ref(0).second = 2.0;
    EXPECT_EQ(model.ConstraintPenalty().Coefficient(Binary{0}), 2.0);
}

TEST(QuadraticModel, IntModelConvertsToTheSameDoubleModel) {
    // The cubic term makes the source model hold an auxiliary, so the conversion has to carry over
    // more than the input variables.
    BIntPoly objective = Sum<BIntPoly>({{{0, 1, 2}, 2}});
    auto c = constraint::EqualTo(Sum<BIntPoly>({{{0}, 1}, {{4}, 1}}), 1, "");
    BIntModel source(objective, ConstraintTerm<Binary, int, int>(c, 3));
    BModel converted(source);
    EXPECT_EQ(Mapping(converted.index_map()), Mapping(source.index_map()));
    EXPECT_EQ(converted.num_logical_vars(), source.num_logical_vars());
    EXPECT_EQ(converted.constraint_terms()[0].second, 3.0);
    // The sizes are compared first because the loop walks the source's terms and would not notice
    // an extra term in the converted model.
    EXPECT_EQ(converted.logical_poly().size(), source.logical_poly().size());
    for (auto const& [m, coef] : source.logical_poly()) {
        EXPECT_EQ(converted.logical_poly().Coefficient(m), static_cast<double>(coef));
    }
    auto const& penalty = *converted.constraint_terms()[0].first.penalty;
    for (auto const& [m, coef] : *source.constraint_terms()[0].first.penalty) {
        EXPECT_EQ(penalty.Coefficient(m), static_cast<double>(coef));
    }
    // The source is unchanged by the copying form.
    EXPECT_EQ(source.constraint_terms().size(), 1u);
    // Variables 0, 1 and 2 of the objective and 4 of the constraint; 0 is shared and counts once.
    EXPECT_EQ(source.num_input_vars(), 4u);
}

TEST(QuadraticModel, EmptyModel) {
    // With neither objective nor constraints, the accessors must still return an empty polynomial
    // and a matrix of size 0.
    BModel model;
    EXPECT_EQ(model.num_input_vars(), 0u);
    EXPECT_EQ(model.num_logical_vars(), 0u);
    EXPECT_TRUE(model.logical_poly().empty());
    auto [matrix, constant] = model.logical_matrix();
    EXPECT_EQ(matrix.size(), 0u);
    EXPECT_EQ(constant, 0.0);
}

TEST(QuadraticModel, IsingModelIgnoresTheMethod) {
    using IPoly = Poly<Ising, double>;
    // Terms of degree three and four both exceed degree two, so the reduction has real work to do
    // under either method.
    IPoly objective = Sum<IPoly>({{{0, 1, 2}, 1.0}, {{1, 2, 3, 4}, -2.0}});
    DoubleModel<Ising> a(objective, QuadratizationMethod::SUBSTITUTION);
    DoubleModel<Ising> b(objective, QuadratizationMethod::ISHIKAWA);
    EXPECT_EQ(a.num_logical_vars(), b.num_logical_vars());
    for (auto const& [m, coef] : a.logical_poly()) {
        EXPECT_EQ(b.logical_poly().Coefficient(m), coef);
    }
}

// The logical objective of a model is the objective renumbered and reduced: the
// same terms, in the same order, as MapVariables followed by the reduction on a
// fresh quadratizer holding the model's mapping. Cases cover the identity
// mapping, gaps, a mapping shifted by constraint variables, indices too sparse
// for a dense table, a stored zero coefficient, an order changed by erasing,
// a term of degree three and the substitution methods.
template <class P>
class LogicalObjective : public ::testing::Test {};
using LogicalObjectiveTypes = ::testing::Types<Poly<Binary, double>, Poly<Binary, int>,
                                               Poly<Ising, double>, Poly<Ising, int>>;
// The test body is compiled once for each of the four types. Its coefficients are whole-number
// constants, which may stand in braces for both int and double without a narrowing error.
TYPED_TEST_SUITE(LogicalObjective, LogicalObjectiveTypes);

// Keeps the terms in iteration order, so that comparing two results checks the order as well as
// the coefficients.
template <class P>
std::vector<std::pair<std::vector<Index>, typename P::Coef>> InOrder(P const& p) {
    std::vector<std::pair<std::vector<Index>, typename P::Coef>> out;
    for (auto const& [m, c] : p) out.emplace_back(std::vector<Index>(m.begin(), m.end()), c);
    return out;
}

TYPED_TEST(LogicalObjective, MatchesRenumberingThenReduction) {
    using P = TypeParam;
    using V = typename P::Monomial;
    using C = typename P::Coef;
    using Model = QuadraticModel<V, C, C, C>;
    constexpr Index kFar = 4000000000u;
    struct Case {
        char const* name;
        P objective;
        std::vector<Index> constraint_vars;
        QuadratizationMethod method;
    };
    P erased = Sum<P>({{{0, 1}, 3}, {{1, 2}, 4}, {{2}, 5}, {{}, 6}});
    // 3 + (-3) cancels the first term, which removes it and disturbs the order in which the others
    // were added.
    erased.AddTerm(V{0, 1}, C(-3));  // the last term moves into the first place
    P zero = Sum<P>({{{0}, 2}, {{0, 1}, 3}});
    // Writes to the term container directly, since going through AddTerm might not leave a zero
    // coefficient behind.
    zero.terms.try_emplace(V{1}, C(0));  // as in-place scaling can leave it
    // An empty fourth member value-initialises the method to the enumerator value 0. In the
    // shifted case the variables are 0, 1, 2 and 4, so the objective's term on 1 and 4 moves to 1
    // and 3.
    std::vector<Case> const cases = {
        {"identity", Sum<P>({{{0, 1}, 2}, {{1}, -3}, {{}, 7}, {{0, 2}, 5}}), {}, {}},
        {"gaps", Sum<P>({{{2, 9}, 2}, {{5}, -3}, {{2, 5}, 4}}), {}, {}},
        {"shifted by a constraint", Sum<P>({{{1, 4}, 2}, {{4}, 1}}), {0, 2}, {}},
        {"sparse", Sum<P>({{{7, kFar}, 2}, {{kFar}, -1}, {{3}, 6}}), {}, {}},
        {"stored zero", zero, {}, {}},
        {"erased", erased, {}, {}},
        {"cubic", Sum<P>({{{0, 1, 2}, 2}, {{1, 2}, -1}}), {}, {}},
        {"substitution", Sum<P>({{{0, 1}, 2}, {{3}, 1}}), {}, QuadratizationMethod::SUBSTITUTION},
        {"substitution kzfd", Sum<P>({{{0, 3}, -2}}), {4}, QuadratizationMethod::SUBSTITUTION_KZFD},
        {"in order", Sum<P>({{{1, 3}, 2}}), {}, static_cast<QuadratizationMethod>(4)},
    };
    for (auto const& c : cases) {
        P constraint_poly;
        for (Index i : c.constraint_vars) constraint_poly.AddTerm(V{i}, C(1));
        // The constraint is a plain sum of its variables and serves to claim input indices.
        // Without such variables the constructor that takes no constraint is exercised instead.
        Model model = c.constraint_vars.empty()
                          ? Model(c.objective, c.method)
                          : Model(c.objective, constraint::Penalty(constraint_poly, ""), c.method);
        Quadratizer q;
        q.method = c.method;
        q.index_map = model.index_map();
        // Auxiliaries are handed out from here, directly after the inputs: the cubic case has
        // inputs 0 to 2 and its auxiliary becomes 3. Starting lower would make an auxiliary
        // collide with an input variable.
        q.next_index = static_cast<std::uint32_t>(model.num_input_vars());
        P const expected =
            detail::ReducePenalty<V, C>(Quadratizer::MapVariables(c.objective, q), q);
        P const& logical = model.logical_poly();
        EXPECT_EQ(InOrder(logical), InOrder(expected)) << c.name;
        // InOrder covers the terms alone, so the symbol needs a comparison of its own.
        EXPECT_EQ(logical.symbol, expected.symbol) << c.name;
        // The objective itself is kept as given.
        EXPECT_EQ(InOrder(model.input_poly()), InOrder(c.objective)) << c.name;
    }
}

}  // namespace
}  // namespace libtarro
