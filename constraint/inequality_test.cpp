// less_equal, greater_equal and clamp: every encoding checked by brute force
// (the penalty, minimised over the fresh variables, is zero exactly on the
// feasible assignments), the relaxations on their worked examples, the entry
// checks, the case split of the builder and the text forms.

#include "constraint/inequality.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/poly_test_util.hpp"

namespace libtarro::constraint {
namespace {

using libtarro::testing::Str;
using libtarro::testing::Terms;
using libtarro::testing::Var;
using F = InequalityFormulation;

// The encodings whose penalty must reach zero exactly on the feasible assignments. The relaxations
// are left out because theirs can be positive at a feasible point, so the brute-force check of
// ExpectExact would not hold for them.
constexpr F kEncodings[] = {F::Unary,  F::Binary,        F::InverseBinary,
                            F::Linear, F::InverseLinear, F::Default};

/// For every assignment of variables 0 .. n-1 (bit i of the index is
/// variable i), the least value of `penalty` over every assignment of the
/// variables n .. total-1.
template <class V, class C>
std::vector<double> MinOverFresh(Poly<V, C> const& penalty, int n, int total) {
    // A clear bit means -1 for a spin and 0 for a binary variable; a set bit means 1 for both.
    int const lo = std::is_same_v<V, Ising> ? -1 : 0;
    // Starting at infinity lets the first assignment that falls in a slot set it. With total >= n
    // each slot is visited 2^(total-n) times. With total == n it is visited once, and the result
    // is then the plain table of penalty values, a form some tests use to look for negative ones.
    std::vector<double> best(std::size_t{1} << n, std::numeric_limits<double>::infinity());
    std::vector<int> x(total);
    // The cost is 2^total evaluations, so callers keep total small: ExpectExact stops above 20
    // variables and the random test skips anything above 12.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << total); ++bits) {
        for (int i = 0; i < total; ++i) x[i] = (bits >> i) & 1 ? 1 : lo;
        double const v = static_cast<double>(penalty.Evaluate(x));
        // The low n bits name the slot and the high bits run over the fresh variables. With n = 3
        // and total = 5, bits 0b10110 lands in slot 0b110, with variable 3 clear and variable 4
        // set.
        auto& b = best[bits & ((std::uint64_t{1} << n) - 1)];
        if (v < b) b = v;
    }
    return best;
}

// Decodes an index with the same bit order as MinOverFresh, so that best[bits] and the
// polynomial's value at Assignment(bits, n) speak of the same point. For bits = 5 and n = 3 this
// gives {1, 0, 1} for Binary and {1, -1, 1} for Ising. Neither template argument can be deduced
// from the parameters, so callers name both.
template <class V, class C>
std::vector<int> Assignment(int bits, int n) {
    std::vector<int> x(n);
    int const lo = std::is_same_v<V, Ising> ? -1 : 0;
    for (int i = 0; i < n; ++i) x[i] = (bits >> i) & 1 ? 1 : lo;
    return x;
}

template <class T>
class InequalityTest : public ::testing::Test {};
// Bundles a variable kind with a coefficient type, because a typed test receives a single type
// parameter. The tests unpack V, C and P from it and branch with `if constexpr` where the two
// kinds of variable have different ranges or features.
template <class V_, class C_>
struct Kind {
    using V = V_;
    using C = C_;
    using P = Poly<V, C>;
};
using Kinds = ::testing::Types<Kind<Binary, double>, Kind<Binary, int>, Kind<Ising, double>,
                               Kind<Ising, int>>;
TYPED_TEST_SUITE(InequalityTest, Kinds);

/// A small linear polynomial with integer values on every assignment, so that
/// the penalties need no auxiliary variables and stay cheap to enumerate.
template <class P>
P SmallPoly() {
    // The two forms have different ranges, so tests that use this polynomial pick their bounds by
    // kind. The Ising sum changes in steps of 2, which makes even bounds values that p cannot
    // take: a clamp to [-2, -2] then has no feasible assignment and its penalty must be positive
    // everywhere.
    if constexpr (std::is_same_v<typename P::Monomial, Binary>) {
        return Var<P>(0) * 2 + Var<P>(1) + Var<P>(2) - Var<P>(3);  // [-1, 4]
    } else {
        return Var<P>(0) + Var<P>(1) + Var<P>(2);  // [-3, 3], odd values
    }
}

/// Checks a constraint on p (over n variables) against the bounds [ge, le]:
/// penalty zero exactly where ge <= p <= le, positive elsewhere, and the
/// condition test in agreement.
template <class V, class C>
void ExpectExact(Constraint<V, C> const& c, Poly<V, C> const& p, int n, double ge, double le) {
    // Fresh variables are numbered from n, just past those of p. A lower start would let a slack
    // variable share an index with a variable of p and change the meaning of the penalty.
    Quadratizer q;
    q.next_index = n;
    // The function is given the constraint's own polynomial, not p, since a constraint may store
    // another form of it, as the relaxed greater-equal does with -f.
    Poly<V, C> penalty = c.penalty_func(c.poly, q);
    // Bounds the enumeration at 2^20 assignments. A failed ASSERT returns from this helper only,
    // and the calling test goes on with its next case.
    ASSERT_LE(q.next_index, 20u);
    std::vector<double> best = MinOverFresh(penalty, n, static_cast<int>(q.next_index));
    for (int bits = 0; bits < (1 << n); ++bits) {
        double const v = static_cast<double>(p.Evaluate(Assignment<V, C>(bits, n)));
        bool const feasible = ge <= v && v <= le;
        SCOPED_TRACE("value " + std::to_string(v));
        // Zero here means that some choice of the fresh variables brings the penalty to zero. For
        // an infeasible value no choice may do so, hence the strict lower limit in the other
        // branch.
        if (feasible) {
            EXPECT_NEAR(best[bits], 0.0, 1e-9);
        } else {
            EXPECT_GT(best[bits], 1e-9);
        }
        // The condition test takes the value of the polynomial rather than an assignment. The cast
        // to C loses nothing as long as p takes integer values, which callers with int
        // coefficients give by construction.
        EXPECT_EQ(c.eval_func(static_cast<C>(v)), feasible);
    }
}

TYPED_TEST(InequalityTest, EveryEncodingIsExactOnEveryBound) {
    using V = typename TypeParam::V;
    using C = typename TypeParam::C;
    auto const p = SmallPoly<typename TypeParam::P>();
    int const n = std::is_same_v<V, Binary> ? 4 : 3;
    int const min = std::is_same_v<V, Binary> ? -1 : -3;
    int const max = std::is_same_v<V, Binary> ? 4 : 3;
    for (F method : kEncodings) {
        SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)));
        // Starts at the least bound that is accepted, since min - 1 is refused, and ends one past
        // the maximum to include a bound that every assignment meets.
        for (int le = min; le <= max + 1; ++le) {
            SCOPED_TRACE("le " + std::to_string(le));
            // -1e9 stands for "no lower bound" in the expected range; it lies far below any value
            // of p. The greater-equal loop uses 1e9 the same way.
            ExpectExact(LessEqualByFormulation(p, C(le), "", method, 0.5), p, n, -1e9, le);
        }
        // Mirrors the loop above: min - 1 is met by every assignment, and max is the last bound
        // that is not refused.
        for (int ge = min - 1; ge <= max; ++ge) {
            SCOPED_TRACE("ge " + std::to_string(ge));
            ExpectExact(GreaterEqualByFormulation(p, C(ge), "", method, 0.5), p, n, ge, 1e9);
        }
        for (int ge = min - 1; ge <= max; ++ge) {
            // An upper bound below ge or below the minimum is refused, so le starts at the larger
            // of the two. For ge = min - 1 this means le = min, which pairs a lower bound outside
            // the range with the tightest upper one.
            for (int le = std::max(ge, min); le <= max + 1; ++le) {
                SCOPED_TRACE("clamp " + std::to_string(ge) + " " + std::to_string(le));
                ExpectExact(ClampByFormulation(p, C(ge), C(le), "", method), p, n, ge, le);
            }
        }
    }
}

TYPED_TEST(InequalityTest, HigherDegreePolynomialsAreReducedExactly) {
    using V = typename TypeParam::V;
    using C = typename TypeParam::C;
    using P = typename TypeParam::P;
    // Squaring p - S gives terms of degree three, reduced with auxiliaries.
    P const p = Var<P>(0) * Var<P>(1) * 2 + Var<P>(2) - Var<P>(0) * Var<P>(2);
    // The least value the coefficients allow: -1 for bits, from the one negative term, and -4 for
    // spins, from 2 + 1 + 1 with every sign turned. For bits it is not attained, because x0 x2 = 1
    // needs x2 = 1, so p stays in [0, 2].
    int const lo = std::is_same_v<V, Binary> ? -1 : -4;
    for (F method : {F::Unary, F::Binary, F::Default}) {
        // The auxiliaries of the degree reduction come from the same counter as the slack
        // variables, so ExpectExact minimises over both. The clamp is [0, 2] for bits and [-3, -1]
        // for spins.
        ExpectExact(ClampByFormulation(p, C(lo + 1), C(lo + 3), "", method), p, 3, lo + 1, lo + 3);
        ExpectExact(LessEqualByFormulation(p, C(lo + 2), "", method, 0.5), p, 3, -1e9, lo + 2);
    }
}

TYPED_TEST(InequalityTest, RangeChecksInOrder) {
    using C = typename TypeParam::C;
    using P = typename TypeParam::P;
    P const p = Var<P>(0) + Var<P>(1) + Var<P>(2);
    C const max = 3;
    C const min = std::is_same_v<typename TypeParam::V, Binary> ? 0 : -3;
    // Returns the text of the exception so that the cases can be told apart, as they all throw the
    // same type. An exception of another type passes through and fails the test.
    auto message = [](auto f) -> std::string {
        try {
            f();
        } catch (std::invalid_argument const& e) {
            return e.what();
        }
        return "no error";
    };
    std::string const below_min = "second argument must NOT be less than expected minimum value";
    std::string const above_max = "second argument must NOT be greater than expected maximum value";
    // The relaxation values are included for spins too. There they would be refused as
    // unsupported, so getting the range message shows that the range is checked first.
    for (F method : {F::Unary, F::Default, F::RelaxationLinear, F::RelaxationQuadra}) {
        EXPECT_EQ(message([&] { LessEqualByFormulation(p, min - 1, "", method, 0.5); }), below_min);
        EXPECT_EQ(message([&] { GreaterEqualByFormulation(p, max + 1, "", method, 0.5); }),
                  above_max);
    }
    // Three complaints fit this call: the bounds are reversed, 10 is above the maximum and -10 is
    // below the minimum. The expected text fixes that the reversed order is reported first.
    EXPECT_EQ(message([&] { ClampByFormulation(p, C(10), C(-10), "", F::Default); }),
              "third argument must NOT be less than second one");
    // The bounds are in order here but both lie below the minimum, so the complaint is about the
    // third argument, the upper bound.
    EXPECT_EQ(message([&] { ClampByFormulation(p, min - 3, min - 1, "", F::Default); }),
              "third argument must NOT be less than expected minimum value");
    EXPECT_EQ(message([&] { ClampByFormulation(p, max + 1, max + 2, "", F::Default); }), above_max);
    // The bounds themselves are accepted.
    EXPECT_EQ(message([&] { LessEqualByFormulation(p, min, "", F::Unary, 0.5); }), "no error");
    EXPECT_EQ(message([&] { GreaterEqualByFormulation(p, max, "", F::Unary, 0.5); }), "no error");
}

TYPED_TEST(InequalityTest, RelaxationsRefusedForIsingAfterTheRangeCheck) {
    using V = typename TypeParam::V;
    using C = typename TypeParam::C;
    using P = typename TypeParam::P;
    if constexpr (std::is_same_v<V, Ising>) {
        P const p = Var<P>(0) + Var<P>(1);
        for (F method : {F::Relaxation, F::RelaxationLinear, F::RelaxationQuadra}) {
            // p lies in [-2, 2], so -3 and 3 are out of range and give invalid_argument. That type
            // derives from logic_error, not runtime_error, so these checks cannot be met by the
            // refusal of the method tested below.
            EXPECT_THROW(LessEqualByFormulation(p, C(-3), "", method, 0.5), std::invalid_argument);
            EXPECT_THROW(GreaterEqualByFormulation(p, C(3), "", method, 0.5),
                         std::invalid_argument);
            // A plain try block is used because the message is compared as well as the type.
            // ADD_FAILURE catches the case where nothing is thrown.
            try {
                LessEqualByFormulation(p, C(0), "", method, 0.5);
                ADD_FAILURE() << "no error";
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "RelaxationMethod is not implemented for Ising polynomials");
            }
            EXPECT_THROW(GreaterEqualByFormulation(p, C(0), "", method, 0.5), std::runtime_error);
            // clamp has no relaxation: these values act as Default.
            EXPECT_NO_THROW(ClampByFormulation(p, C(-1), C(1), "", method));
        }
    }
}

/// The penalty of a constraint built with a Quadratizer whose counter starts
/// at `first`.
template <class V, class C>
Poly<V, C> PenaltyFrom(Constraint<V, C> const& c, std::uint32_t first,
                       std::uint32_t* end = nullptr) {
    Quadratizer q;
    q.next_index = first;
    Poly<V, C> out = c.penalty_func(c.poly, q);
    // One past the last index drawn, so that *end - first is the number of fresh variables.
    if (end) *end = q.next_index;
    return out;
}

TYPED_TEST(InequalityTest, ClampCases) {
    using V = typename TypeParam::V;
    using C = typename TypeParam::C;
    using P = typename TypeParam::P;
    if constexpr (std::is_same_v<V, Binary>) {
        P const f = Var<P>(0) + Var<P>(1) + Var<P>(2);  // [0, 3]
        using Op = typename Condition<C>::Op;
        // One clamp and what it should turn into. `op` and `value` are read only when
        // has_condition is set, and `penalty` only when fresh is 0. The rows follow how [ge, le]
        // meets [0, 3]: covering it gives no penalty, two neighbouring integers a product, one
        // integer a square, le at the minimum f itself. In the last two rows one bound drops out,
        // leaving a one-sided constraint with slack. For {1, 2} the product (f - 1)(f - 2) is 2,
        // 0, 0, 2 at f = 0 to 3.
        struct Row {
            int ge, le;
            bool has_condition;
            Op op;
            int value;
            P penalty;  // expected, when no fresh variable is drawn
            std::uint32_t fresh;
        } rows[] = {
            {-1, 7, false, Op::EQ, 0, P(), 0},
            {1, 2, false, Op::EQ, 0, (f - C(1)) * (f - C(2)), 0},
            {2, 2, true, Op::EQ, 2, (f - C(2)) * (f - C(2)), 0},
            {-1, 0, true, Op::EQ, 0, f, 0},
            {0, 2, true, Op::LE, 2, P(), 2},
            {1, 3, true, Op::GE, 1, P(), 2},
        };
        for (auto const& r : rows) {
            SCOPED_TRACE(std::to_string(r.ge) + " " + std::to_string(r.le));
            auto const c = ClampByFormulation(f, C(r.ge), C(r.le), "lbl", F::Linear);
            EXPECT_EQ(c.label, "lbl");
            // A Condition holds one operator and one value, so a clamp that is cut on both sides,
            // as {1, 2} is, carries none and relies on eval_func alone. A trivially satisfied
            // clamp has none either.
            ASSERT_EQ(c.condition.has_value(), r.has_condition);
            if (r.has_condition) {
                EXPECT_EQ(c.condition->op, r.op);
                EXPECT_EQ(c.condition->value, C(r.value));
            }
            std::uint32_t end = 0;
            P const penalty = PenaltyFrom(c, 3, &end);
            // The counter started at 3, right after the variables of f.
            EXPECT_EQ(end - 3, r.fresh);
            if (r.fresh == 0) {
                EXPECT_EQ(Terms(penalty), Terms(r.penalty));
            }
        }
        // Two-sided range test, and the one-sided ones through their Condition.
        auto const two_sided = ClampByFormulation(f, C(1), C(2), "", F::Default);
        EXPECT_FALSE(two_sided.eval_func(0));
        EXPECT_TRUE(two_sided.eval_func(1));
        EXPECT_TRUE(two_sided.eval_func(2));
        EXPECT_FALSE(two_sided.eval_func(3));
    }
}

TYPED_TEST(InequalityTest, TextFormsShowTheCallersBounds) {
    using C = typename TypeParam::C;
    using P = typename TypeParam::P;
    P const f = Var<P>(0) + Var<P>(1) + Var<P>(2);
    // Taking the polynomial's text from Str keeps these checks on the bounds and operators,
    // whatever the layout of the terms.
    std::string const pf = Str(f);
    auto text = [](auto const& c) { return c.text_func(c.poly); };
    // -7 is below the minimum of f for both kinds of variable and so has no effect on the feasible
    // set, yet it must be printed. The same goes for 5 and -9 in the next two checks.
    EXPECT_EQ(text(ClampByFormulation(f, C(-7), C(2), "", F::Default)), "-7 <= " + pf + " <= 2");
    EXPECT_EQ(text(LessEqualByFormulation(f, C(5), "", F::Unary, 0.5)), pf + " <= 5");
    EXPECT_EQ(text(GreaterEqualByFormulation(f, C(-9), "", F::Binary, 0.5)), pf + " >= -9");
    if constexpr (std::is_same_v<typename TypeParam::V, Binary>) {
        // The relaxed greater-equal keeps -f but still prints f.
        auto const relaxed = GreaterEqualByFormulation(f, C(1), "", F::RelaxationLinear, 0.5);
        EXPECT_EQ(Terms(relaxed.poly), Terms(-f));
        EXPECT_EQ(text(relaxed), pf + " >= 1");
    }
    // Only double can carry 2.5. The second value fixes the short number format, which changes to
    // an exponent at a million.
    if constexpr (std::is_same_v<C, double>) {
        EXPECT_EQ(text(LessEqualByFormulation(f, 2.5, "", F::Default, 0.5)), pf + " <= 2.5");
        EXPECT_EQ(text(LessEqualByFormulation(f, 1e6, "", F::Default, 0.5)), pf + " <= 1e+06");
    }
}

TYPED_TEST(InequalityTest, FreshVariablesOnlyWhenThePenaltyIsBuilt) {
    using V = typename TypeParam::V;
    using C = typename TypeParam::C;
    using P = typename TypeParam::P;
    P p;
    for (Index i = 0; i < 5; ++i) p += Var<P>(i);
    auto c = LessEqualByFormulation(p, C(3), "", F::Unary, 0.5);
    // Every run draws its own block.
    Quadratizer q;
    // The counter is shared by both runs below, as it would be by several constraints using one
    // Quadratizer.
    q.next_index = 5;
    P const first = c.penalty_func(c.poly, q);
    std::uint32_t const after_first = q.next_index;
    P const second = c.penalty_func(c.poly, q);
    // The unary slack spans the distance from the minimum of p to the bound, with one variable per
    // unit: 3 - 0 for bits and 3 - (-5) for spins.
    std::uint32_t const width = std::is_same_v<V, Binary> ? 3 : 8;  // Ising: [-5, 3] in spins
    EXPECT_EQ(after_first, 5 + width);
    EXPECT_EQ(q.next_index, 5 + 2 * width);
    // Both penalties have the same shape but name different slack variables, 5 onwards and 5 +
    // width onwards, so their terms must differ.
    EXPECT_NE(Terms(first), Terms(second));
    EXPECT_THROW(
        {
            try {
                // ComputePenalty is called with no Quadratizer to draw from, and this constraint
                // needs slack variables. The handler checks the text and rethrows, so that the
                // outer EXPECT_THROW still sees the exception.
                c.ComputePenalty();
            } catch (std::runtime_error const& e) {
                EXPECT_STREQ(e.what(), "Publishing ancillary variables is prohibited.");
                throw;
            }
        },
        std::runtime_error);
    // Trivially satisfied: the zero penalty, available outside a model.
    auto trivial = LessEqualByFormulation(p, C(5), "", F::Default, 0.5);
    // 5 is the maximum of p for both kinds, so no slack is needed and the same call succeeds.
    trivial.ComputePenalty();
    EXPECT_TRUE(trivial.penalty->empty());
    EXPECT_FALSE(trivial.condition.has_value());
    // The test of a trivially satisfied constraint accepts every value it is given here, even
    // 1000, which p cannot reach and which exceeds the bound.
    EXPECT_TRUE(trivial.eval_func(C(1000)));
}

TYPED_TEST(InequalityTest, UnknownMethodsActAsDefault) {
    using V = typename TypeParam::V;
    using C = typename TypeParam::C;
    using P = typename TypeParam::P;
    P const p = SmallPoly<P>();
    // Gives a clamp of width 3 strictly inside the range of p on at least one side. A width of 0
    // or 1 would need no slack, and all methods would then agree without showing which encoding
    // was chosen.
    C const lo = std::is_same_v<V, Binary> ? 0 : -1;
    // Every penalty starts its fresh variables at 4, past those of p. Equal starting points are
    // needed for the term maps to be comparable.
    auto const terms = [](auto const& c) { return Terms(PenaltyFrom(c, 4)); };
    auto const expected = terms(ClampByFormulation(p, lo, C(lo + 3), "", F::Default));
    for (F method : {F::Relaxation, F::RelaxationLinear, F::RelaxationQuadra, F(42)}) {
        EXPECT_EQ(terms(ClampByFormulation(p, lo, C(lo + 3), "", method)), expected);
    }
    EXPECT_EQ(terms(LessEqualByFormulation(p, C(lo + 2), "", F(9), 0.5)),
              terms(LessEqualByFormulation(p, C(lo + 2), "", F::Default, 0.5)));
    if constexpr (std::is_same_v<V, Ising>) {
        // Every Ising encoding is the unary spin slack.
        for (F method : kEncodings) {
            EXPECT_EQ(terms(ClampByFormulation(p, lo, C(lo + 3), "", method)), expected);
        }
    }
}

// ----------------------------------------------------------------------
// Double bounds
// ----------------------------------------------------------------------

Poly<Binary, double> SumOf(int n) {
    // The value is the number of set bits, so p takes each integer from 0 to n.
    Poly<Binary, double> p;
    for (int i = 0; i < n; ++i) p += Var<Poly<Binary, double>>(i);
    return p;
}

TEST(InequalityDoubleTest, FractionalBoundsRoundInwardOnIntegerValuedPolynomials) {
    auto const p = SumOf(5);
    // p <= 2.5 admits p = 2, never p = 3, in the penalty as in the test.
    auto const c = LessEqualByFormulation(p, 2.5, "", F::Unary, 0.5);
    std::uint32_t end = 0;
    auto const penalty = PenaltyFrom(c, 5, &end);
    std::vector<double> best = MinOverFresh(penalty, 5, static_cast<int>(end));
    // 0b00011 sets two variables, so p = 2, and 0b00111 sets three, so p = 3. Were the slack to
    // reach 3 by rounding 2.5 up, the second minimum would be zero too.
    EXPECT_NEAR(best[0b00011], 0.0, 1e-9);
    EXPECT_GT(best[0b00111], 0.5);
    EXPECT_FALSE(c.eval_func(3.0));
    ExpectExact(c, p, 5, -1e9, 2.5);

    // Bounds inside the attainable range [0, 5], so that neither is cut: the
    // case and the slack follow the integers between the bounds.
    struct Row {
        double ge, le;
        int lo, hi;  // the integers admitted
    } rows[] = {
        {0.6, 1.4, 1, 1},              // one integer: the equality
        {0.4, 1.2, 1, 1},              //
        {1.2, 1.8, 2, 1},              // none: refused
        {2.5, 3.5, 3, 3},              // width 1 in the bounds, one integer
        {0.5, 2.5, 1, 2},              // width 2 in the bounds, width 1 in the integers
        {1.4, 3.6, 2, 3},              //
        {0.2, 4.3, 1, 4},              //
        {1 - 5e-11, 3 + 5e-11, 1, 3},  // integers meant, off by less than 1e-10
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(std::to_string(r.ge) + " " + std::to_string(r.le));
        // A row with lo above hi marks bounds with no integer between them: 1.2 rounds up to 2 and
        // 1.8 down to 1.
        if (r.lo > r.hi) {
            EXPECT_THROW(ClampByFormulation(p, r.ge, r.le, "", F::Binary), std::invalid_argument);
            continue;
        }
        auto const cl = ClampByFormulation(p, r.ge, r.le, "", F::Binary);
        std::uint32_t e = 0;
        PenaltyFrom(cl, 5, &e);
        // One admitted integer is an equality and two are a product, neither with slack. Wider
        // ranges take the binary count for hi - lo, so {0.2, 4.3} is counted for width 3, from 1
        // to 4, and not for 4.1.
        std::uint32_t const expected =
            r.hi - r.lo <= 1 ? 0 : range_poly::BinaryCount(static_cast<std::int32_t>(r.hi - r.lo));
        EXPECT_EQ(e - 5, expected);
        ExpectExact(cl, p, 5, r.ge, r.le);
    }
}

TEST(InequalityDoubleTest, NonIntegralCoefficientsKeepNearestBoundsAndANonNegativePenalty) {
    using P = Poly<Binary, double>;
    // 0 <= 2.638 x0 - 2.214 x1 <= 1: the product (p - 0)(p - 1) would be
    // negative at the feasible point (1, 1), where p = 0.424.
    P const p = Var<P>(0) * 2.638 - Var<P>(1) * 2.214;
    // At (1, 1) the product would be 0.424 * (0.424 - 1), about -0.244, which would reward that
    // point below zero. The width of 1 alone must therefore not select the product; the
    // coefficients have to be integral as well.
    auto const c = ClampByFormulation(p, 0.0, 1.0, "", F::Default);
    std::uint32_t end = 0;
    auto const penalty = PenaltyFrom(c, 2, &end);
    EXPECT_GT(end, 2u);  // encoded with a slack
    // Passing the full count as n turns off the minimising, so that each assignment is checked,
    // including poor choices of the slack.
    for (double v : MinOverFresh(penalty, static_cast<int>(end), static_cast<int>(end))) {
        EXPECT_GE(v, 0.0);
    }
    // Nearest rounding stays: [0.4, 1.2] gives the slack range [0, 1].
    auto const near = ClampByFormulation(p, 0.4, 1.2, "", F::Unary);
    PenaltyFrom(near, 2, &end);
    // One unary variable was drawn, index 2. Rounding inward would give 1 for both bounds, hence
    // an equality with no slack and an end of 2.
    EXPECT_EQ(end, 3u);
}

// Every ordered comparison with NaN is false, so a range check of the form "bound < minimum" does
// not catch it. The last call has a valid bound and a NaN ratio, which must be refused as well.
TEST(InequalityDoubleTest, NaNBoundsAreRefused) {
    auto const p = SumOf(3);
    double const nan = std::nan("");
    EXPECT_THROW(LessEqualByFormulation(p, nan, "", F::Default, 0.5), std::invalid_argument);
    EXPECT_THROW(GreaterEqualByFormulation(p, nan, "", F::Unary, 0.5), std::invalid_argument);
    EXPECT_THROW(ClampByFormulation(p, 0.0, nan, "", F::Default), std::invalid_argument);
    EXPECT_THROW(LessEqualByFormulation(p, 1.0, "", F::RelaxationQuadra, nan),
                 std::invalid_argument);
}

// ----------------------------------------------------------------------
// Relaxations
// ----------------------------------------------------------------------

/// The penalty's value at every assignment of p's n variables, by p's value.
std::map<double, double> PenaltyByValue(Poly<Binary, double> const& penalty,
                                        Poly<Binary, double> const& p, int n) {
    // Assignments are cut to the n variables of p, so the penalty must use no fresh ones. Several
    // assignments share a value of p: the first sets the entry and the later ones must agree with
    // it.
    std::map<double, double> out;
    for (int bits = 0; bits < (1 << n); ++bits) {
        auto const x = Assignment<Binary, double>(bits, n);
        double const v = p.Evaluate(x);
        double const e = penalty.Evaluate(x);
        auto [it, fresh] = out.emplace(v, e);
        if (!fresh) {
            EXPECT_NEAR(it->second, e, 1e-9) << "penalty is not a function of p";
        }
    }
    return out;
}

void ExpectValues(std::map<double, double> const& got, std::map<double, double> const& want) {
    // The sizes are compared first, so that an extra value in `got` is noticed even though the
    // loop walks `want` only.
    ASSERT_EQ(got.size(), want.size());
    for (auto const& [v, e] : want) EXPECT_NEAR(got.at(v), e, 1e-9) << "at value " << v;
}

TEST(RelaxationTest, QuadraticWorkedExamples) {
    auto const p = SumOf(4);
    // The minimum is 0 and the ratio 0.5, so the threshold is t = 0.5 * 0 + 0.5 * 2 = 1 and the
    // scale 2 - 1 = 1. The penalty is ((v - 1) / 1)², which is 1 at the feasible value 0: a
    // relaxation does not vanish on the whole feasible set.
    auto const c = LessEqualByFormulation(p, 2.0, "", F::RelaxationQuadra, 0.5);
    ASSERT_TRUE(c.condition.has_value());
    EXPECT_EQ(c.condition->op, Condition<double>::LE);
    EXPECT_EQ(c.condition->value, 2.0);
    std::uint32_t end = 0;
    ExpectValues(PenaltyByValue(PenaltyFrom(c, 4, &end), p, 4),
                 {{0, 1}, {1, 0}, {2, 1}, {3, 4}, {4, 9}});
    // The counter has not moved: the relaxation draws no fresh variable.
    EXPECT_EQ(end, 4u);
    // t = 1.5, s = 2.25.
    ExpectValues(
        PenaltyByValue(PenaltyFrom(LessEqualByFormulation(p, 3.0, "", F::RelaxationQuadra, 0.5), 4),
                       p, 4),
        {{0, 1}, {1, 1.0 / 9}, {2, 1.0 / 9}, {3, 1}, {4, 25.0 / 9}});
    // The ratio is clamped to [0, 0.98].
    auto const at = [&](double ratio) {
        return PenaltyByValue(
            PenaltyFrom(LessEqualByFormulation(p, 2.0, "", F::RelaxationQuadra, ratio), 4), p, 4);
    };
    // A ratio of 2 acts as 0.98: t = 1.96, the scale is 0.04, and at v = 0 the penalty is (1.96 /
    // 0.04)² = 49² = 2401. Dividing by so small a scale enlarges rounding errors, hence the wider
    // tolerance. A ratio of 1 would make the scale zero.
    EXPECT_NEAR(at(2.0).at(0), 2401.0, 1e-6);
    EXPECT_EQ(at(2.0), at(0.98));
    EXPECT_EQ(at(-1.0), at(0.0));
    EXPECT_NEAR(at(-1.0).at(0), 0.0, 1e-12);
    // greater_equal through -p: ((v - 2.5) / 1.5)².
    auto const g = GreaterEqualByFormulation(p, 1.0, "", F::RelaxationQuadra, 0.5);
    // The condition is stored for -p as well: p >= 1 becomes -p <= -1. A value handed to it must
    // have its sign turned too.
    EXPECT_EQ(g.condition->op, Condition<double>::LE);
    EXPECT_EQ(g.condition->value, -1.0);
    ExpectValues(PenaltyByValue(PenaltyFrom(g, 4), p, 4),
                 {{0, 25.0 / 9}, {1, 1}, {2, 1.0 / 9}, {3, 1.0 / 9}, {4, 1}});
}

TEST(RelaxationTest, LinearWorkedExamples) {
    using P = Poly<Binary, double>;
    P const p = Var<P>(0) * 2 + Var<P>(1) * 3 - Var<P>(2) + 1;  // [0, 6]
    // The linear relaxation is (p - min) / (le - min), here p / 3. It is 0 at the minimum, 1 at
    // the bound and 2 at the maximum of 6.
    auto const c = LessEqualByFormulation(p, 3.0, "", F::RelaxationLinear, 0.5);
    P const expected = Var<P>(0) * (2.0 / 3) + Var<P>(1) - Var<P>(2) * (1.0 / 3) + 1.0 / 3;
    P const penalty = PenaltyFrom(c, 3);
    // The loop below looks up only the expected terms, and a missing one reads as 0 in the
    // temporary map. Comparing the sizes first catches surplus terms.
    EXPECT_EQ(Terms(penalty).size(), Terms(expected).size());
    for (auto const& [m, coef] : Terms(expected)) EXPECT_NEAR(Terms(penalty)[m], coef, 1e-12);
    // The condition test allows a small excess over the bound: 5e-11 passes and 0.001 does not.
    EXPECT_TRUE(c.eval_func(3.00000000005));
    EXPECT_FALSE(c.eval_func(3.001));

    // Through -p, whose minimum is -3, the penalty is (-p + 3) / (-1 + 3) = 1.5 - 0.5 p. The empty
    // key in the map below is the constant term.
    auto const g = GreaterEqualByFormulation(SumOf(3), 1.0, "", F::RelaxationLinear, 0.5);
    EXPECT_EQ(g.condition->value, -1.0);
    std::map<std::vector<Index>, double> want = {{{}, 1.5}, {{0}, -0.5}, {{1}, -0.5}, {{2}, -0.5}};
    EXPECT_EQ(Terms(PenaltyFrom(g, 3)), want);
}

TEST(RelaxationTest, CasesAndDispatch) {
    using P = Poly<Binary, double>;
    auto const p = SumOf(4);
    for (F method : {F::RelaxationLinear, F::RelaxationQuadra}) {
        // At or within 1e-10 below the maximum: trivially satisfied.
        for (double le : {4.0, 9.0, 4.0 - 5e-11}) {
            auto const c = LessEqualByFormulation(p, le, "", method, 0.5);
            EXPECT_FALSE(c.condition.has_value());
            EXPECT_TRUE(PenaltyFrom(c, 4).empty());
        }
        // At the minimum: the equality with the linear penalty p - min.
        auto const eq = LessEqualByFormulation(p, 0.0, "", method, 0.5);
        // With the bound at the minimum, le - min is zero and cannot serve as a divisor, so this
        // case must be split off before the relaxed formula is used. Here min is 0, so p - min is
        // p itself.
        ASSERT_TRUE(eq.condition.has_value());
        EXPECT_EQ(eq.condition->op, Condition<double>::EQ);
        EXPECT_EQ(Terms(PenaltyFrom(eq, 4)), Terms(p));
    }
    // Relaxation: linear when a term has two variables, else quadratic.
    P const quadratic = Var<P>(0) * Var<P>(1) + Var<P>(2);
    P const linear = Var<P>(0) + Var<P>(2);
    auto const terms = [](auto const& c) { return Terms(PenaltyFrom(c, 3)); };
    EXPECT_EQ(terms(LessEqualByFormulation(quadratic, 1.0, "", F::Relaxation, 0.3)),
              terms(LessEqualByFormulation(quadratic, 1.0, "", F::RelaxationLinear, 0.3)));
    EXPECT_EQ(terms(LessEqualByFormulation(linear, 1.0, "", F::Relaxation, 0.3)),
              terms(LessEqualByFormulation(linear, 1.0, "", F::RelaxationQuadra, 0.3)));
    EXPECT_EQ(terms(GreaterEqualByFormulation(linear, 1.0, "", F::Relaxation, 0.3)),
              terms(GreaterEqualByFormulation(linear, 1.0, "", F::RelaxationQuadra, 0.3)));
    // Guards the comparisons above: a different ratio gives a different quadratic penalty, so the
    // equalities with 0.3 also show that the ratio is passed on.
    EXPECT_NE(terms(LessEqualByFormulation(linear, 1.0, "", F::Relaxation, 0.3)),
              terms(LessEqualByFormulation(linear, 1.0, "", F::RelaxationQuadra, 0.5)));
}

TEST(RelaxationTest, IntThresholds) {
    using P = Poly<Binary, int>;
    // t = trunc(0.5·(-10) + 0.5·(-3)) = -6: (-10 x0 + 6)² = 36 - 20 x0, left
    // undivided by 9, which would truncate -20 / 9.
    auto const g = GreaterEqualByFormulation(Var<P>(0) * 10, 3, "", F::RelaxationQuadra, 0.5);
    std::map<std::vector<Index>, int> want = {{{}, 36}, {{0}, -20}};
    EXPECT_EQ(Terms(PenaltyFrom(g, 1)), want);
    // -x0 - x1 <= -1: the truncated threshold would be the bound itself and
    // the scale zero; the threshold steps back to -2 instead.
    P const p = Var<P>(0) * -1 - Var<P>(1);
    auto const c = LessEqualByFormulation(p, -1, "", F::RelaxationQuadra, 0.5);
    P const penalty = PenaltyFrom(c, 2);
    // With the threshold at -2 and the scale -1 - (-2) = 1 the penalty is (p + 2)². Truncation
    // moves a negative threshold towards zero, here from -1.5 up to -1, which is how it can meet
    // the bound.
    EXPECT_EQ(penalty.Evaluate({1, 1}), 0);  // p = -2
    EXPECT_EQ(penalty.Evaluate({1, 0}), 1);  // p = -1
    EXPECT_EQ(penalty.Evaluate({0, 0}), 4);  // p = 0
}

TEST(RelaxationTest, IntPenaltiesKeepEveryTerm) {
    using P = Poly<Binary, int>;
    // 2 x0 + 3 x1 - x2 + 1 <= 3 (range [0, 6]): dividing by 3 would truncate
    // to x1 alone; the undivided penalty p - 0 keeps every term.
    P const p = Var<P>(0) * 2 + Var<P>(1) * 3 - Var<P>(2) + 1;
    auto const le = LessEqualByFormulation(p, 3, "", F::RelaxationLinear, 0.5);
    EXPECT_EQ(Terms(PenaltyFrom(le, 3)), Terms(p));
    // Here -p has minimum -6 and bound -3, so the penalty is (-p + 6) / 3, again kept undivided
    // because 3 does not divide each coefficient.
    auto const ge = GreaterEqualByFormulation(p, 3, "", F::RelaxationLinear, 0.5);
    EXPECT_EQ(Terms(PenaltyFrom(ge, 3)), Terms(P(-p + 6)));
    // x0 + ... + x3 <= 3 quadratic: the threshold 1, ((p - 1) / 2)² undivided.
    P const s = Var<P>(0) + Var<P>(1) + Var<P>(2) + Var<P>(3);
    auto const quad = LessEqualByFormulation(s, 3, "", F::RelaxationQuadra, 0.5);
    P const penalty = PenaltyFrom(quad, 4);
    // The penalty is compared by value, not by terms. The midpoint 1.5 truncates to 1 and the
    // scale is 2; leaving out the division by 4 multiplies the penalty by a constant and does not
    // move its minimum.
    for (int bits = 0; bits < 16; ++bits) {
        auto const x = Assignment<Binary, int>(bits, 4);
        int const v = s.Evaluate(x);
        EXPECT_EQ(penalty.Evaluate(x), (v - 1) * (v - 1)) << "at " << bits;
    }
    // Divided where exact: (4 x0 + 2 x1) / 2.
    P const even = Var<P>(0) * 4 + Var<P>(1) * 2;
    // The minimum is 0, so the scale is 2, and it divides both coefficients without a remainder.
    auto const exact = LessEqualByFormulation(even, 2, "", F::RelaxationLinear, 0.5);
    EXPECT_EQ(Terms(PenaltyFrom(exact, 2)), Terms(P(Var<P>(0) * 2 + Var<P>(1))));
}

// ----------------------------------------------------------------------
// Properties over random small polynomials and bounds
// ----------------------------------------------------------------------

TYPED_TEST(InequalityTest, RandomConstraintsHaveSoundPenalties) {
    using V = typename TypeParam::V;
    using C = typename TypeParam::C;
    using P = typename TypeParam::P;
    constexpr bool kBinary = std::is_same_v<V, Binary>;
    constexpr int n = 3;
    // Caps each enumeration at 4096 assignments, as it is repeated for every round, pair of
    // bounds, method and form.
    constexpr std::uint32_t kMaxVariables = 12;
    // The fixed seed makes a run repeatable with a given standard library. The distributions may
    // produce other numbers with another library, so the checks below rest on properties and not
    // on particular draws.
    std::mt19937 rng(20261218);
    std::vector<F> methods(std::begin(kEncodings), std::end(kEncodings));
    if constexpr (kBinary) {
        // Added for bits only. For spins these methods throw runtime_error, which the handler for
        // invalid_argument below would not take.
        methods.insert(methods.end(), {F::Relaxation, F::RelaxationLinear, F::RelaxationQuadra});
    }
    int checked = 0;
    for (int round = 0; round < 60; ++round) {
        P p = libtarro::testing::RandomPoly<P>(rng, n, 4, 2);
        // Every other double polynomial gets a non-integral coefficient.
        if constexpr (std::is_same_v<C, double>) {
            if (round % 2 == 1) p += Var<P>(round % n) * 0.35 + Var<P>((round + 1) % n) * -1.1;
        }
        // Read from the coefficients rather than from the round number, so it is right for int as
        // well, where every polynomial is integral.
        bool integral = true;
        for (auto const& [m, coef] : p) {
            integral = integral && std::trunc(static_cast<double>(coef)) == coef;
        }
        // Indexed by the same bits as the table of MinOverFresh, which the final loop relies on.
        std::vector<double> values;
        for (int bits = 0; bits < (1 << n); ++bits) {
            values.push_back(static_cast<double>(p.Evaluate(Assignment<V, C>(bits, n))));
        }
        double const lo = *std::min_element(values.begin(), values.end());
        double const hi = *std::max_element(values.begin(), values.end());
        // Integral, fractional and empty bounds around the values.
        std::uniform_int_distribution<int> pick(static_cast<int>(std::floor(lo)) - 1,
                                                static_cast<int>(std::ceil(hi)) + 1);
        std::uniform_real_distribution<double> frac(0.05, 0.95);
        for (int b = 0; b < 6; ++b) {
            double ge = pick(rng);
            double le = pick(rng);
            if (ge > le) std::swap(ge, le);
            if constexpr (std::is_same_v<C, double>) {
                // The remainder of b picks the kind of bounds: 0 keeps them integral, 1 shifts
                // each by its own fraction, 2 makes a narrow gap. In the last case le must be set
                // before ge moves: ge = 2 gives [2.1, 2.3].
                if (b % 3 == 1) {
                    ge += frac(rng);
                    le += frac(rng);
                } else if (b % 3 == 2) {  // no integer between them
                    le = ge + 0.3;
                    ge += 0.1;
                }
            }
            // Separate fractions can reverse equal integers, for example 2.8 and 2.1, so the order
            // is restored once more.
            if (ge > le) std::swap(ge, le);
            for (F method : methods) {
                // Depends on the three relaxation values standing next to each other in the
                // enumeration.
                bool const relaxation = method >= F::Relaxation && method <= F::RelaxationQuadra;
                for (int form = 0; form < 3; ++form) {
                    if (relaxation && form == 2) continue;
                    SCOPED_TRACE(Str(p) + " method " + std::to_string(static_cast<int>(method)) +
                                 " form " + std::to_string(form) + " ge " + std::to_string(ge) +
                                 " le " + std::to_string(le));
                    // Form 0 is less-equal, 1 greater-equal and 2 clamp. The side a form does not
                    // use gets a huge but finite bound, so that one pair of limits serves the
                    // tests below for all three.
                    double const lower = form == 0 ? -1e300 : ge;
                    double const upper = form == 1 ? 1e300 : le;
                    // True when no integer lies within the bounds, with the 1e-10 allowance. For
                    // [2.1, 2.3] this compares 3 with 2. It is left false for fractional
                    // coefficients, whose polynomials may take values between integers.
                    bool const empty =
                        integral && std::ceil(lower - 1e-10) > std::floor(upper + 1e-10);
                    std::optional<Constraint<V, C>> c;
                    try {
                        if (form == 0) {
                            c = LessEqualByFormulation(p, C(le), "", method, 0.5);
                        } else if (form == 1) {
                            c = GreaterEqualByFormulation(p, C(ge), "", method, 0.5);
                        } else {
                            c = ClampByFormulation(p, C(ge), C(le), "", method);
                        }
                    } catch (std::invalid_argument const&) {
                        // Empty ranges and bounds outside the coefficient range.
                        continue;
                    }
                    // Reached only if the constraint was built, so an empty integer range must
                    // have been refused before this point.
                    EXPECT_FALSE(empty) << "an empty integer range was accepted";
                    Quadratizer q;
                    q.next_index = n;
                    P const penalty = c->penalty_func(c->poly, q);
                    if (q.next_index > kMaxVariables) continue;
                    int const total = static_cast<int>(q.next_index);
                    // Every assignment is checked singly, slack included. This must hold for
                    // relaxations and fractional coefficients too, since a negative penalty would
                    // reward some assignment.
                    std::vector<double> all = MinOverFresh(penalty, total, total);
                    EXPECT_GE(*std::min_element(all.begin(), all.end()), -1e-9)
                        << "negative penalty " << Str(penalty);
                    ++checked;
                    // Exactness is asked only of the encodings on integral polynomials. A
                    // relaxation may be positive at feasible points, and fractional values need
                    // not be hit by a slack with integer steps.
                    if (!integral || relaxation) continue;
                    std::vector<double> best = MinOverFresh(penalty, n, total);
                    for (int bits = 0; bits < (1 << n); ++bits) {
                        double const v = values[static_cast<std::size_t>(bits)];
                        // Compares with the bounds as drawn, before any rounding in the builder,
                        // so a wrongly rounded slack range shows up here.
                        bool const feasible = lower <= v && v <= upper;
                        if (feasible) {
                            EXPECT_NEAR(best[bits], 0.0, 1e-9) << "value " << v;
                        } else {
                            EXPECT_GT(best[bits], 1e-9) << "value " << v;
                        }
                    }
                }
            }
        }
    }
    // Refused bounds and large encodings are skipped above. This keeps the test from passing when
    // nearly everything was skipped.
    EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace libtarro::constraint
