// Conditions, the constraint record and the builders penalty / equal_to /
// one_hot.

#include "core/constraint.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "core/poly_test_util.hpp"
#include "core/reduction_test_util.hpp"

namespace libtarro {
namespace {

using testing::Terms;
using BPoly = Poly<Binary, double>;
using BIntPoly = Poly<Binary, int>;
using Table = std::map<std::vector<Index>, double>;
// NaN compares false with every number, so it probes the cases where a test has to reject instead
// of accepting by default.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// P has to be named at each call: it appears only inside P::Coef, which the compiler cannot deduce
// from. An empty index list stands for the constant term.
template <class P>
P Sum(std::initializer_list<std::pair<std::vector<Index>, typename P::Coef>> terms) {
    P p;
    for (auto const& [idx, c] : terms) p.AddTerm(typename P::Monomial(idx.begin(), idx.end()), c);
    return p;
}

// ----------------------------------------------------------------------
// Conditions
// ----------------------------------------------------------------------

TEST(Condition, DoubleTestsUseTheToleranceAsMarginOrSlack) {
    using D = Condition<double>;
    // Each x is tested against the bound 1.0 with a tolerance of 1e-10. At 1 + 5e-11 the gap is
    // within it, so EQ, LE and GE hold while LT and GT fail. At 1 + 2e-10 the gap is real, so just
    // GE and GT hold. The rows keep clear of a gap of exactly 1e-10, where rounding of 1 + 1e-10
    // would decide.
    struct Case {
        double x;
        bool eq, le, ge, lt, gt;
    } const cases[] = {
        {1.0, true, true, true, false, false},        {1 + 5e-11, true, true, true, false, false},
        {1 - 1e-11, true, true, true, false, false},  {1 + 2e-10, false, false, true, false, true},
        {1 - 2e-10, false, true, false, true, false}, {kNaN, false, false, false, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x = " << c.x);
        // The extra parentheses keep the comma inside the braces from being read as a macro
        // argument separator.
        EXPECT_EQ((D{D::EQ, 1.0}.EvalFuncDetector()(c.x)), c.eq);
        EXPECT_EQ((D{D::LE, 1.0}.EvalFuncDetector()(c.x)), c.le);
        EXPECT_EQ((D{D::GE, 1.0}.EvalFuncDetector()(c.x)), c.ge);
        EXPECT_EQ((D{D::LT, 1.0}.EvalFuncDetector()(c.x)), c.lt);
        EXPECT_EQ((D{D::GT, 1.0}.EvalFuncDetector()(c.x)), c.gt);
    }
    // A NaN bound rejects as a NaN argument does, even for a non-strict op.
    EXPECT_FALSE((D{D::LE, kNaN}.EvalFuncDetector()(0.0)));
    // An unknown op behaves as EQ.
    D odd{static_cast<D::Op>(7), 1.0};
    // Within the tolerance LT and GT would say false, so this result rules both out.
    EXPECT_TRUE(odd.EvalFuncDetector()(1 + 5e-11));
    EXPECT_FALSE(odd.EvalFuncDetector()(1.5));
    // LE would also pass the two probes above, so the == in the text is what tells EQ apart.
    EXPECT_EQ(odd.StrFuncDetector<BPoly>()(testing::Var<BPoly>(0)), "q_0 == 1");
}

TEST(Condition, IntTestsAreExact) {
    using I = Condition<int>;
    // Without a tolerance, the bound itself separates LE from LT and GE from GT, and its neighbour
    // 4 already fails EQ.
    EXPECT_TRUE((I{I::EQ, 3}.EvalFuncDetector()(3)));
    EXPECT_FALSE((I{I::EQ, 3}.EvalFuncDetector()(4)));
    EXPECT_TRUE((I{I::LE, 3}.EvalFuncDetector()(3)));
    EXPECT_FALSE((I{I::LT, 3}.EvalFuncDetector()(3)));
    EXPECT_TRUE((I{I::GE, 3}.EvalFuncDetector()(3)));
    EXPECT_FALSE((I{I::GT, 3}.EvalFuncDetector()(3)));
    EXPECT_TRUE((I{I::GT, 3}.EvalFuncDetector()(4)));
}

TEST(Condition, TextWritesTheValueWithTheStreamDefaults) {
    using D = Condition<double>;
    auto const p = testing::Var<BPoly>(0);
    // Stream defaults mean six significant digits: 1234567 is rounded to 1.23457e+06, 0.00001
    // turns to exponent form because its exponent is below -4, and 2.0 loses its decimals.
    struct Case {
        D::Op op;
        double v;
        char const* want;
    } const cases[] = {
        {D::LE, 0.1, "q_0 <= 0.1"},       {D::LE, 1234567, "q_0 <= 1.23457e+06"},
        {D::LE, 0.00001, "q_0 <= 1e-05"}, {D::GE, 2.0, "q_0 >= 2"},
        {D::LT, -1.5, "q_0 < -1.5"},      {D::GT, 0, "q_0 > 0"},
        {D::EQ, 1, "q_0 == 1"},
    };
    for (auto const& c : cases) EXPECT_EQ((D{c.op, c.v}.StrFuncDetector<BPoly>()(p)), c.want);
    EXPECT_EQ((Condition<int>{Condition<int>::LE, 3}.StrFuncDetector<BIntPoly>()(
                  testing::Var<BIntPoly>(0))),
              "q_0 <= 3");
}

// ----------------------------------------------------------------------
// Builders
// ----------------------------------------------------------------------

TEST(PenaltyBuilder, WithoutConditionIsPolyEqualToZero) {
    auto const c = constraint::Penalty(Sum<BPoly>({{{0, 1}, 1.0}}), "lbl");
    EXPECT_EQ(c.text_func(c.poly), "q_0 q_1 == 0");
    EXPECT_EQ(c.label, "lbl");
    EXPECT_FALSE(c.condition);
    // The tolerance is inclusive: a gap of exactly 1e-10 still counts as zero, on both sides.
    EXPECT_TRUE(c.eval_func(1e-10));
    EXPECT_TRUE(c.eval_func(-1e-10));
    EXPECT_FALSE(c.eval_func(2e-10));
    EXPECT_FALSE(c.eval_func(kNaN));

    auto const ci = constraint::Penalty(Sum<BIntPoly>({{{0}, 1}}), "");
    EXPECT_TRUE(ci.eval_func(0));
    EXPECT_FALSE(ci.eval_func(1));
}

TEST(PenaltyBuilder, ConditionDecidesFeasibilityButNotThePenalty) {
    using D = Condition<double>;
    auto c = constraint::Penalty(Sum<BPoly>({{{0, 1}, 1.0}}), D{D::LE, 3.0}, "");
    EXPECT_EQ(c.text_func(c.poly), "q_0 q_1 <= 3");
    EXPECT_TRUE(c.eval_func(3 + 1e-10));
    EXPECT_FALSE(c.eval_func(3.1));
    // The bound 3 leaves no trace in the penalty: x_0 = x_1 = 1 satisfies the condition, as 1 <=
    // 3, yet costs 1.
    c.ComputePenalty();
    EXPECT_EQ(Terms(*c.penalty), (Table{{{0, 1}, 1.0}}));
}

TEST(EqualToBuilder, LinearPenaltyAtTheLeastValueSquaredElsewhere) {
    // At the least value p - value cannot be negative, so it serves as the penalty without
    // squaring. Elsewhere the square is needed. For value 2, (x_0 + x_1 - 2)^2 has x_0^2 - 4 x_0,
    // and x^2 = x for binaries makes that -3 x_0; the cross term is 2 x_0 x_1 and the constant 4.
    struct Case {
        char const* name;
        BPoly p;
        double value;
        Table want;
    } const cases[] = {
        {"least value", Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}}), 0, {{{0}, 1}, {{1}, 1}}},
        {"greatest value",
         Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}}),
         2,
         {{{0, 1}, 2}, {{0}, -3}, {{1}, -3}, {{}, 4}}},
        {"negative least value",
         Sum<BPoly>({{{0}, 1.0}, {{1}, -1.0}}),
         -1,
         {{{0}, 1}, {{1}, -1}, {{}, 1}}},
        {"one hot",
         Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}, {{2}, 1.0}}),
         1,
         {{{0, 1}, 2}, {{0, 2}, 2}, {{1, 2}, 2}, {{0}, -1}, {{1}, -1}, {{2}, -1}, {{}, 1}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto k = constraint::EqualTo(c.p, c.value, "");
        k.ComputePenalty();
        EXPECT_EQ(Terms(*k.penalty), c.want);
        // The penalty is 0 exactly on the feasible assignments.
        for (auto const& x : testing::KindAssignments<Binary>(3)) {
            bool const feasible = k.eval_func(c.p.Evaluate(x));
            // Comparing with exact 0 works because the coefficients are small integers, which
            // doubles add without rounding.
            EXPECT_EQ(k.penalty->Evaluate(x) == 0, feasible);
        }
    }

    using IPoly = Poly<Ising, double>;
    auto const s = Sum<IPoly>({{{0}, 1.0}, {{1}, 1.0}});
    // Spins are -1 or 1, so the least value of the sum is -2 and the linear form s_0 + s_1 + 2
    // suffices.
    auto lo = constraint::EqualTo(s, -2.0, "");
    lo.ComputePenalty();
    EXPECT_EQ(Terms(*lo.penalty), (Table{{{0}, 1}, {{1}, 1}, {{}, 2}}));
    // Zero lies inside the range, so the sum is squared; s^2 = 1 turns (s_0 + s_1)^2 into 2 s_0
    // s_1 + 2.
    auto mid = constraint::EqualTo(s, 0.0, "");
    mid.ComputePenalty();
    EXPECT_EQ(Terms(*mid.penalty), (Table{{{0, 1}, 2}, {{}, 2}}));
}

TEST(EqualToBuilder, OneHotTextAndTest) {
    BPoly p = Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}, {{2}, 1.0}});
    auto const c = constraint::EqualTo(p, 1.0, "");
    EXPECT_EQ(c.text_func(c.poly), "q_0 + q_1 + q_2 == 1");
    EXPECT_TRUE(c.eval_func(1));
    EXPECT_FALSE(c.eval_func(0));
    EXPECT_FALSE(c.eval_func(2));
    // ASSERT stops the test here, so the next line does not dereference an empty condition.
    ASSERT_TRUE(c.condition);
    EXPECT_EQ(c.condition->op, Condition<double>::EQ);
}

TEST(EqualToBuilder, RefusesValuesOutsideTheRange) {
    auto const p = Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}});
    // The sum spans 0 to 2, so the first two values miss it above and below. NaN needs its own
    // case: a check written as v < low or v > high would let it through.
    for (double v : {3.0, -0.5, kNaN}) {
        try {
            constraint::EqualTo(p, v, "");
            ADD_FAILURE() << v << " accepted";
        } catch (std::invalid_argument const& e) {
            EXPECT_STREQ(e.what(), "second argument must be in expected range");
        }
    }
    // An empty polynomial can take no value but 0, so 1 is out of range for either variable kind.
    EXPECT_THROW(constraint::EqualTo(BPoly{}, 1.0, ""), std::invalid_argument);
    EXPECT_THROW(constraint::EqualTo(Poly<Ising, int>{}, 1, ""), std::invalid_argument);

    // The int range is summed in 64 bits: 3 · 2^30 does not wrap below 2^30.
    auto const big = Sum<BIntPoly>({{{0}, 1 << 30}, {{1}, 1 << 30}, {{2}, 1 << 30}});
    // In 32 bits the upper end 3 · 2^30 would read -2^30, and the valid value 2^30 would look too
    // large.
    EXPECT_NO_THROW(constraint::EqualTo(big, 1 << 30, ""));
    // 2 · INT_MIN would wrap to 0 and leave INT_MIN + 1 outside.
    EXPECT_NO_THROW(constraint::EqualTo(Sum<BIntPoly>({{{0}, INT32_MIN}, {{1}, INT32_MIN}}),
                                        INT32_MIN + 1, ""));
}

// ----------------------------------------------------------------------
// ComputePenalty and BuildPenalty
// ----------------------------------------------------------------------

void ExpectRefused(std::function<void()> const& f) {
    // Just std::runtime_error counts as a refusal. A std::invalid_argument is a logic_error, so it
    // passes this handler and fails the test.
    try {
        f();
        ADD_FAILURE() << "not refused";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "Publishing ancillary variables is prohibited.");
    }
}

TEST(ComputePenalty, RefusesHigherDegreeBeforeCallingTheBuilder) {
    // The builder counts its own calls, so a refusal after it had run would show up as 1.
    int calls = 0;
    Constraint<Binary, double> c(
        Sum<BPoly>({{{0, 1, 2}, 1.0}}),
        [&calls](BPoly const& p, Quadratizer&) {
            ++calls;
            return p;
        },
        "");
    ExpectRefused([&] { c.ComputePenalty(); });
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(c.penalty);
    EXPECT_FALSE(c.logical_poly);
}

TEST(ComputePenalty, RefusesABuilderThatDrawsAnAuxiliaryAndKeepsTheCaches) {
    // The square of x_0 x_1 + x_2 has the cubic term 2 x_0 x_1 x_2.
    auto e = constraint::EqualTo(Sum<BPoly>({{{0, 1}, 1.0}, {{2}, 1.0}}), 1.0, "");
    // The polynomial itself is quadratic and passes the degree check; the refusal comes from its
    // square, once the builder needs an auxiliary.
    ExpectRefused([&] { e.ComputePenalty(); });
    EXPECT_FALSE(e.penalty);

    // Switching this flag lets one constraint first succeed and then fail, so there is a filled
    // cache for the failure to spare.
    bool draw = false;
    Constraint<Ising, int> c(
        Sum<Poly<Ising, int>>({{{0, 1}, 2}}),
        [&draw](Poly<Ising, int> const& p, Quadratizer& q) {
            // The returned polynomial is still quadratic, so drawing the index is by itself the
            // ground for refusal.
            if (draw) q.DrawIndices(1);
            return p;
        },
        "");
    c.ComputePenalty();
    ASSERT_TRUE(c.penalty);
    EXPECT_EQ(Terms(*c.logical_poly), Terms(c.poly));
    c.penalty->AddTerm(Ising{}, 5);  // mark the cache
    draw = true;
    ExpectRefused([&] { c.ComputePenalty(); });
    // The polynomial has no constant, so a rebuilt penalty would read 0 here and a dropped one
    // would be empty; 5 shows the earlier cache was left in place.
    EXPECT_EQ(c.penalty->constant(), 5);
}

TEST(ComputePenalty, EmptyBuilderFails) {
    // The empty braces make an empty std::function, which throws std::bad_function_call when
    // called.
    Constraint<Binary, double> c(BPoly{}, {}, "");
    EXPECT_THROW(c.ComputePenalty(), std::bad_function_call);
}

TEST(BuildPenalty, RenumbersThroughTheModelsQuadratizer) {
    // One quadratizer serves all three builds, so the counter checks below add up and depend on
    // their order.
    Quadratizer q;
    q.index_map = {{3, 0}, {7, 1}, {9, 2}};
    q.next_index = 3;
    auto cubic = constraint::Penalty(Sum<BPoly>({{{3, 7, 9}, 1.0}}), "");
    cubic.BuildPenalty(q);
    // Index 3, the first free one, went to the single auxiliary of the cubic term.
    EXPECT_EQ(q.next_index, 4u);
    EXPECT_FALSE(cubic.logical_poly);  // the renumbered polynomial is cubic
    ASSERT_TRUE(cubic.penalty);
    // The reference is written in 0, 1, 2 because index_map sends 3, 7 and 9 there.
    EXPECT_TRUE(testing::ExactOverAuxiliaries(Sum<BPoly>({{{0, 1, 2}, 1.0}}), *cubic.penalty, 3));

    auto eq = constraint::EqualTo(Sum<BPoly>({{{9}, 1.0}, {{3}, 1.0}}), 1.0, "");
    eq.BuildPenalty(q);
    // Model indices 9 and 3 become 2 and 0. A quadratic result is kept as logical_poly, unlike the
    // cubic above.
    EXPECT_EQ(Terms(*eq.logical_poly), (Table{{{0}, 1}, {{2}, 1}}));
    EXPECT_EQ(Terms(*eq.penalty), (Table{{{0, 2}, 2}, {{0}, -1}, {{2}, -1}, {{}, 1}}));

    // Ising penalties ignore the method and still draw from the counter.
    q.method = QuadratizationMethod::SUBSTITUTION;
    auto spin = constraint::Penalty(Sum<Poly<Ising, double>>({{{3, 7, 9}, 1.0}}), "");
    spin.BuildPenalty(q);
    // The step from 4 to 5 is the spin term's auxiliary; the equality built in between drew none.
    EXPECT_EQ(q.next_index, 5u);
    EXPECT_TRUE(q.substitution_table.empty());
}

// ----------------------------------------------------------------------
// One-hot detection
// ----------------------------------------------------------------------

TEST(GetOneHotIndices, DetectsOnlySumsOfUnitVariablesEqualToOne) {
    using D = Condition<double>;
    auto eq = [](BPoly p, double v) { return constraint::EqualTo(p, v, ""); };
    auto x012 = Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}, {{2}, 1.0}});

    auto c1 = eq(x012, 1);
    auto got = c1.GetOneHotIndices();
    ASSERT_TRUE(got);
    // Comparing as sets leaves the order of the returned indices open.
    EXPECT_EQ(std::set<std::int32_t>(got->begin(), got->end()), (std::set<std::int32_t>{0, 1, 2}));

    auto shifted = x012;
    // The constant cancels against the value: x_0 + x_1 + x_2 + 1 == 2 is still one-hot.
    shifted += 1.0;
    EXPECT_TRUE(eq(shifted, 2).GetOneHotIndices());
    // A coefficient 1e-11 away from 1 is within the tolerance and counts as a unit; the 1e-9 of
    // the next check does not.
    EXPECT_TRUE(eq(Sum<BPoly>({{{0}, 1 + 1e-11}, {{1}, 1.0}}), 1).GetOneHotIndices());

    EXPECT_FALSE(eq(Sum<BPoly>({{{0}, 1 + 1e-9}, {{1}, 1.0}}), 1).GetOneHotIndices());
    EXPECT_FALSE(eq(Sum<BPoly>({{{0}, 2.0}, {{1}, 1.0}}), 1).GetOneHotIndices());
    EXPECT_FALSE(constraint::Penalty(Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}}), D{D::LE, 1.0}, "")
                     .GetOneHotIndices());
    EXPECT_FALSE(constraint::Penalty(Sum<BPoly>({{{0}, 1.0}}), "").GetOneHotIndices());
    // The constant 0 == 1 is built unchecked: no variables, so not one-hot.
    EXPECT_FALSE(constraint::EqualToImpl(BPoly{}, 1.0, false, "").GetOneHotIndices());

    auto const mixed = Sum<BPoly>({{{0, 1}, 1.0}, {{2}, 1.0}});
    auto computed = eq(mixed, 1);
    // With no penalty cached, detection computes it first, and so passes on the refusal of a
    // square that needs an auxiliary.
    ExpectRefused([&] { computed.GetOneHotIndices(); });
    computed.penalty = BPoly{};  // a cached penalty: the polynomial is examined
    computed.logical_poly = mixed;
    EXPECT_FALSE(computed.GetOneHotIndices());
    // This penalty is the quadratic polynomial itself, so computing it succeeds and detection gets
    // as far as rejecting the product term.
    EXPECT_FALSE(constraint::Penalty(mixed, D{D::EQ, 1.0}, "").GetOneHotIndices());

    auto ints = constraint::EqualTo(Sum<BIntPoly>({{{4}, 1}, {{5}, 1}}), 1, "");
    ASSERT_TRUE(ints.GetOneHotIndices());
    EXPECT_EQ(ints.GetOneHotIndices()->size(), 2u);
}

// ----------------------------------------------------------------------
// Copies and conversion from int coefficients
// ----------------------------------------------------------------------

TEST(ConstraintCopy, CarriesTheCaches) {
    // Containers such as std::vector move elements when they grow only if the move cannot throw;
    // otherwise they copy.
    static_assert(std::is_nothrow_move_constructible_v<Constraint<Binary, double>>);
    auto c = constraint::EqualTo(Sum<BPoly>({{{0}, 1.0}, {{1}, 1.0}}), 1.0, "a");
    c.ComputePenalty();
    Constraint<Binary, double> copy = c;
    EXPECT_EQ(Terms(*copy.penalty), Terms(*c.penalty));
    auto d = constraint::Penalty(BPoly{}, "b");
    d = copy;
    EXPECT_TRUE(d.penalty);
    EXPECT_EQ(d.label, "a");
    // Assigning a constraint without a cache has to clear the old one, or d would keep a penalty
    // belonging to another polynomial.
    d = constraint::Penalty(BPoly{}, "b");
    EXPECT_FALSE(d.penalty);
}

TEST(ConstraintConversion, WrapsTheIntFunctionsAndDropsTheCaches) {
    using I = Condition<int>;
    auto ic = constraint::Penalty(Sum<BIntPoly>({{{0}, 2}, {{1}, 3}}), I{I::LE, 3}, "lbl");
    // The source cache is filled before converting, so the empty caches below show that it was
    // dropped, not that it was missing.
    ic.ComputePenalty();
    Constraint<Binary, double> dc(ic);
    EXPECT_FALSE(dc.penalty);
    EXPECT_FALSE(dc.logical_poly);
    EXPECT_EQ(dc.label, "lbl");
    ASSERT_TRUE(dc.condition);
    EXPECT_EQ(dc.condition->op, Condition<double>::LE);
    EXPECT_EQ(dc.condition->value, 3.0);
    EXPECT_EQ(Terms(dc.poly), (Table{{{0}, 2}, {{1}, 3}}));
    EXPECT_EQ(dc.text_func(dc.poly), "2 q_0 + 3 q_1 <= 3");

    EXPECT_TRUE(dc.eval_func(3.9));  // truncated to 3
    EXPECT_FALSE(dc.eval_func(4.0));
    // The lower limit of int is still <= 3, so this passes, while 1e12 ends at the upper limit and
    // fails.
    EXPECT_TRUE(dc.eval_func(-1e12));  // saturates instead of converting out of range
    EXPECT_FALSE(dc.eval_func(1e12));
    EXPECT_FALSE(dc.eval_func(kNaN));

    dc.ComputePenalty();
    EXPECT_EQ(Terms(*dc.penalty), (Table{{{0}, 2}, {{1}, 3}}));

    // Wrappers of empty functions: the test stays empty, the builder fails.
    Constraint<Binary, int> empty(BIntPoly{}, {}, "");
    // Clearing the test by hand gives the conversion an empty function to carry over.
    empty.eval_func = nullptr;
    Constraint<Binary, double> de(empty);
    // Wrapping the empty function in a lambda would make it look callable, so callers could no
    // longer check for its absence.
    EXPECT_FALSE(de.eval_func);
    EXPECT_THROW(de.ComputePenalty(), std::bad_function_call);

    ConstraintTerm<Binary, int, int> term(ic, 4);
    ConstraintTerm<Binary, double, double> dterm(term);
    EXPECT_EQ(dterm.second, 4.0);
    int weight = 2;
    ConstraintTermRef<Binary, int, int> ref(term.first, weight);
    // The reference form holds the caller's weight itself, so writing to second changes the
    // variable outside.
    ref.second = 9;
    EXPECT_EQ(weight, 9);
}

}  // namespace
}  // namespace libtarro
