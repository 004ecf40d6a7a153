#include "array/ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>
#include <xtensor/xstrided_view.hpp>

#include "core/poly_test_util.hpp"

namespace libtarro {
namespace {

using testing::RandomPoly;
using testing::Terms;
using testing::Var;
using Shape = xt::svector<std::size_t, 4>;

template <class P>
xt::xarray<P> RandomArray(std::mt19937& rng, Shape const& shape) {
    xt::xarray<P> a(shape);
    for (auto& e : a) e = RandomPoly<P>(rng, 4);
    return a;
}

/// Element of `a` read at the position `index` of a larger broadcast shape.
template <class P>
P const& At(xt::xarray<P> const& a, std::vector<std::size_t> const& index) {
    std::size_t const lead = index.size() - a.dimension();
    std::size_t flat = 0;
    for (std::size_t k = 0; k < a.dimension(); ++k) {
        std::size_t const i = a.shape()[k] == 1 ? 0 : index[lead + k];
        flat = flat * a.shape()[k] + i;
    }
    return a.data()[flat];
}

/// Every row-major multi-index of a shape.
std::vector<std::vector<std::size_t>> Indices(Shape const& shape) {
    std::vector<std::vector<std::size_t>> out;
    std::size_t total = 1;
    for (auto e : shape) total *= e;
    for (std::size_t n = 0; n < total; ++n) {
        std::vector<std::size_t> idx(shape.size());
        std::size_t rest = n;
        for (std::size_t k = shape.size(); k-- > 0;) {
            idx[k] = rest % shape[k];
            rest /= shape[k];
        }
        out.push_back(idx);
    }
    return out;
}

/// A 2-D array of shape (n, 1).
template <class T>
xt::xarray<T> Column(std::vector<T> const& values) {
    xt::xarray<T> a(Shape{values.size(), 1});
    for (std::size_t i = 0; i < values.size(); ++i) a(i, 0) = values[i];
    return a;
}

template <class P>
bool SameTerms(P const& a, P const& b) {
    return Terms(a) == Terms(b);
}

template <class P>
class ArrayOps : public ::testing::Test {};
using PolyTypes = ::testing::Types<Poly<Binary, double>, Poly<Binary, int>, Poly<Ising, double>,
                                   Poly<Ising, int>>;
TYPED_TEST_SUITE(ArrayOps, PolyTypes);

// ---------------------------------------------------------------------------
// Broadcasting
// ---------------------------------------------------------------------------

struct ShapeCase {
    Shape a, b;
    bool ok;
    Shape result;
};

std::vector<ShapeCase> const kShapeCases = {
    {{3}, {3}, true, {3}},
    {{3, 1}, {1, 2}, true, {3, 2}},
    {{3}, {2, 3}, true, {2, 3}},
    {{2, 3}, {3}, true, {2, 3}},
    {{1, 3}, {0, 3}, true, {0, 3}},
    {{1}, {0}, true, {0}},
    {{}, {2, 2}, true, {2, 2}},
    {{}, {}, true, {}},
    {{4, 1, 2}, {3, 1}, true, {4, 3, 2}},
    {{3}, {2}, false, {}},
    {{2, 3}, {3, 2}, false, {}},
    {{0}, {2}, false, {}},
};

TEST(BroadcastShape, NumpyRule) {
    for (auto const& c : kShapeCases) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - kShapeCases.data()));
        if (c.ok) {
            EXPECT_EQ(BroadcastShape(c.a, c.b), c.result);
            EXPECT_EQ(BroadcastShape(c.b, c.a), c.result);
        } else {
            try {
                BroadcastShape(c.a, c.b);
                ADD_FAILURE() << "no error";
            } catch (xt::broadcast_error const& e) {
                EXPECT_STREQ(e.what(),
                             "Incompatible dimension of arrays, compile in DEBUG for more info");
            }
        }
    }
}

// Each assign operation against the per-element polynomial operation, over the
// shape table, with array operands and with strided (reversed, stepped) views.
TYPED_TEST(ArrayOps, AssignMatchesElementOperation) {
    using P = TypeParam;
    std::mt19937 rng(7);
    struct Op {
        char const* name;
        typename xt::xarray<P>::storage_type (*assign)(xt::xarray<P>&, StridedRef<P const>);
        P (*element)(P const&, P const&);
    };
    std::vector<Op> const ops = {
        {"add", &AddAssign, [](P const& a, P const& b) { return a + b; }},
        {"sub", &SubtractAssign, [](P const& a, P const& b) { return a - b; }},
        {"mul", &MultiplyAssign, [](P const& a, P const& b) { return a * b; }},
    };
    for (auto const& op : ops) {
        for (auto const& c : kShapeCases) {
            SCOPED_TRACE(::testing::Message() << op.name << " case " << (&c - kShapeCases.data()));
            xt::xarray<P> x = RandomArray<P>(rng, c.a);
            xt::xarray<P> const y = RandomArray<P>(rng, c.b);
            xt::xarray<P> const before = x;
            if (!c.ok) {
                EXPECT_THROW(op.assign(x, Elements(y)), xt::broadcast_error);
                EXPECT_EQ(x.shape(), before.shape());
                continue;
            }
            op.assign(x, Elements(y));
            ASSERT_EQ(Shape(x.shape().begin(), x.shape().end()), c.result);
            for (auto const& idx : Indices(c.result)) {
                P const expected = op.element(At(before, idx), At(y, idx));
                EXPECT_TRUE(SameTerms(At(x, idx), expected));
            }
        }
    }
}

TYPED_TEST(ArrayOps, ViewOperandsReadThroughStrides) {
    using P = TypeParam;
    std::mt19937 rng(11);
    xt::xarray<P> const base = RandomArray<P>(rng, {4, 6});
    // Rows reversed, every second column: negative and non-unit strides.
    auto v = xt::strided_view(base, {xt::range(3, -5, -1), xt::range(0, 6, 2)});
    auto w = xt::strided_view(v, {xt::range(1, 3), xt::all()});  // nested view
    xt::xarray<P> const vcopy = v;
    xt::xarray<P> const wcopy = w;
    xt::xarray<P> x = RandomArray<P>(rng, {4, 3});
    xt::xarray<P> const before = x;
    AddAssign(x, Elements(v));
    for (auto const& idx : Indices({4, 3})) {
        EXPECT_TRUE(SameTerms(At(x, idx), At(before, idx) + At(vcopy, idx)));
    }
    xt::xarray<P> z = RandomArray<P>(rng, {2, 3});
    xt::xarray<P> const zbefore = z;
    MultiplyAssign(z, Elements(w));
    for (auto const& idx : Indices({2, 3})) {
        EXPECT_TRUE(SameTerms(At(z, idx), At(zbefore, idx) * At(wcopy, idx)));
    }
    EXPECT_TRUE(SameTerms(CopyElements(Elements(w))(1, 2), base(1, 4)));

    // A view axis of extent 1 broadcast against a longer one.
    auto last_row = xt::strided_view(base, {xt::range(3, 4), xt::all()});
    xt::xarray<P> t = RandomArray<P>(rng, {2, 6});
    xt::xarray<P> const tbefore = t;
    SubtractAssign(t, Elements(last_row));
    for (auto const& idx : Indices({2, 6})) {
        EXPECT_TRUE(SameTerms(At(t, idx), At(tbefore, idx) - base(3, idx[1])));
    }
}

// The result is complete before x changes: x itself and views of x as operand.
TYPED_TEST(ArrayOps, AssignWithAliasedOperand) {
    using P = TypeParam;
    std::mt19937 rng(3);
    xt::xarray<P> x = RandomArray<P>(rng, {2, 3});
    xt::xarray<P> const before = x;
    auto row = xt::strided_view(x, {1, xt::all()});
    MultiplyAssign(x, Elements(row));
    for (auto const& idx : Indices({2, 3})) {
        EXPECT_TRUE(SameTerms(At(x, idx), At(before, idx) * before(1, idx[1])));
    }
    xt::xarray<P> y = before;
    SubtractAssign(y, Elements(y));
    for (auto const& e : y) EXPECT_TRUE(e.empty());
}

// ---------------------------------------------------------------------------
// Scalar operands, in place
// ---------------------------------------------------------------------------

TYPED_TEST(ArrayOps, EachWritesThroughViewsOnly) {
    using P = TypeParam;
    using C = typename P::Coef;
    std::mt19937 rng(5);
    xt::xarray<P> a = RandomArray<P>(rng, {3, 4});
    xt::xarray<P> const before = a;
    P const p = RandomPoly<P>(rng, 4);
    auto col = xt::strided_view(a, {xt::all(), 2});
    AddEach(Elements(col), p);
    MultiplyEach(Elements(col), p);
    SubtractEach(Elements(col), p);
    NegateEach(Elements(col));
    DivideEach(Elements(col), C(2));
    for (auto const& idx : Indices({3, 4})) {
        P expected = At(before, idx);
        if (idx[1] == 2) expected = -(((p + expected) * p) - p) / C(2);
        EXPECT_TRUE(SameTerms(At(a, idx), expected));
    }
}

TYPED_TEST(ArrayOps, EachReadsScalarFromOwnElementsAsOnEntry) {
    using P = TypeParam;
    std::mt19937 rng(9);
    xt::xarray<P> a = RandomArray<P>(rng, {5});
    a(0) = Var<P>(1) + Var<P>(2);
    xt::xarray<P> const before = a;
    AddEach(Elements(a), a(0));  // a(0) is changed first, then read again
    for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(SameTerms(a(i), before(0) + before(i)));
}

TYPED_TEST(ArrayOps, PowEachAndEmptyArrays) {
    using P = TypeParam;
    xt::xarray<P> a = {Var<P>(0) + Var<P>(1), P()};
    PowEach(Elements(a), 0);
    EXPECT_TRUE(SameTerms(a(0), P(1)));
    EXPECT_TRUE(SameTerms(a(1), P(1)));
    xt::xarray<P> e(Shape{0, 3});
    AddEach(Elements(e), P(1));
    NegateEach(Elements(e));
    EXPECT_EQ(e.size(), 0u);
}

TEST(ArrayOps, IntDivisionRules) {
    using P = Poly<Binary, int>;
    P const e = Var<P>(0) * -7 + P(5);
    xt::xarray<P> a = {e, P()};
    DivideEach(Elements(a), 2);
    EXPECT_TRUE(SameTerms(a(0), Var<P>(0) * -3 + P(2)));
    EXPECT_TRUE(a(1).empty());

    xt::xarray<P> b = {e};
    TrueDivideEach(Elements(b), 2.5);  // -7/2.5 = -2.8, 5/2.5 = 2
    EXPECT_TRUE(SameTerms(b(0), Var<P>(0) * -2 + P(2)));
    TrueDivideEach(Elements(b), 0.5);
    EXPECT_TRUE(SameTerms(b(0), Var<P>(0) * -4 + P(4)));

    // Failures leave every element as it was.
    xt::xarray<P> c = {P(3), P(std::numeric_limits<int>::min())};
    xt::xarray<P> const cb = c;
    EXPECT_THROW(DivideEach(Elements(c), 0), DivisionByZero);
    EXPECT_THROW(DivideEach(Elements(c), -1), DivisionOverflow);
    EXPECT_THROW(TrueDivideEach(Elements(c), 0.0), DivisionByZero);
    EXPECT_THROW(TrueDivideEach(Elements(c), 1e-3), std::invalid_argument);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(SameTerms(c(i), cb(i)));

    xt::xarray<int> const n = {2, 0};
    xt::xarray<P> d = {P(4), P(4)};
    EXPECT_THROW(DivideAssign(d, Elements(n)), DivisionByZero);
    EXPECT_TRUE(SameTerms(d(1), P(4)));
    xt::xarray<int> const m = Column<int>({1, 2});
    DivideAssign(d, Elements(m));
    ASSERT_EQ(d.shape(), (Shape{2, 2}));
    EXPECT_TRUE(SameTerms(d(1, 0), P(2)));
}

TEST(ArrayOps, DoubleDivisionFollowsIeee) {
    using P = Poly<Ising, double>;
    xt::xarray<P> a = {Var<P>(0) * 3.0, P()};
    DivideEach(Elements(a), 0.0);
    EXPECT_TRUE(std::isinf(a(0).Coefficient(Ising{0})));
    EXPECT_TRUE(a(1).empty());
}

TEST(ArrayOps, LogicalOperatorsOfBinaryArrays) {
    using P = Poly<Binary, double>;
    xt::xarray<P> x = {Var<P>(0), Var<P>(1), Var<P>(2)};
    P const q = Var<P>(1);
    xt::xarray<P> a = x, o = x, r = x, n = x;
    AndEach(Elements(a), q);
    OrEach(Elements(o), q);
    XorEach(Elements(r), q);
    InvertEach(Elements(n));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameTerms(a(i), x(i) * q));
        EXPECT_TRUE(SameTerms(o(i), x(i) + q - x(i) * q));
        EXPECT_TRUE(SameTerms(r(i), x(i) + q - (x(i) * 2) * q));
        EXPECT_TRUE(SameTerms(n(i), 1.0 - x(i)));
    }
    EXPECT_TRUE(r(1).empty());
    xt::xarray<P> self = x;
    XorAssign(self, Elements(self));
    for (auto const& e : self) EXPECT_TRUE(e.empty());
    xt::xarray<P> grow = x;
    xt::xarray<P> const rows = Column<P>({P(1), P()});
    OrAssign(grow, Elements(rows));
    ASSERT_EQ(grow.shape(), (Shape{2, 3}));
    EXPECT_TRUE(SameTerms(grow(0, 1), P(1)));
    EXPECT_TRUE(SameTerms(grow(1, 2), x(2)));
    AndAssign(grow, Elements(rows));
    EXPECT_TRUE(grow(1, 0).empty());
}

// ---------------------------------------------------------------------------
// Comparison
// ---------------------------------------------------------------------------

TEST(ArrayOps, EqualityWithinTolerance) {
    using P = Poly<Binary, double>;
    P const e = Var<P>(0) * 2.0 + P(3.0);
    xt::xarray<P> a = {e, P(), P(1.5e-10), P(std::nan(""))};
    auto eq = [&](P const& p) { return Equal(Elements(std::as_const(a)), Scalar(p)); };
    EXPECT_EQ(eq(Var<P>(0) * 2.0 + P(3.00000000005)),
              (xt::xarray<bool>{true, false, false, false}));
    EXPECT_EQ(eq(Var<P>(0) * 2.0 + P(3.0000000002)),
              (xt::xarray<bool>{false, false, false, false}));
    EXPECT_EQ(eq(P(1e-10)), (xt::xarray<bool>{false, true, false, false}));
    EXPECT_EQ(eq(P(2e-10)), (xt::xarray<bool>{false, false, true, false}));
    auto self = Elements(std::as_const(a));
    EXPECT_EQ(Equal(self, self), (xt::xarray<bool>{true, true, true, false}));
    EXPECT_EQ(NotEqual(self, self), (xt::xarray<bool>{false, false, false, true}));

    using I = Poly<Ising, int>;
    xt::xarray<I> const b = Column<I>({I(2), Var<I>(0)});
    xt::xarray<I> const c = {I(2), Var<I>(0), I(3), I()};
    xt::xarray<bool> const r = Equal(Elements(b), Elements(c));
    EXPECT_EQ(r, (xt::xarray<bool>{{true, false, false, false}, {false, true, false, false}}));
    xt::xarray<I> const three(Shape{3});
    EXPECT_THROW(Equal(Elements(c), Elements(three)), xt::broadcast_error);
}

// A view made before its array shrank in place must not reach past the storage.
TYPED_TEST(ArrayOps, StaleViewIsRefused) {
    using P = TypeParam;
    xt::xarray<P> a(Shape{2, 3});
    auto row = xt::strided_view(a, {1, xt::all()});
    EXPECT_NO_THROW(Elements(row));
    a = xt::xarray<P>(Shape{0, 3});
    EXPECT_THROW(Elements(row), std::out_of_range);
}

// Views of views read the bottom array's buffer: the check follows it.
TYPED_TEST(ArrayOps, NestedStaleViewIsRefused) {
    using P = TypeParam;
    xt::xarray<P> a(Shape{2, 3});
    auto rows = xt::strided_view(a, {xt::range(0, 2), xt::all()});
    auto inner = xt::strided_view(rows, {1, xt::range(1, 3)});
    EXPECT_NO_THROW(RequireInside(inner));
    a = xt::xarray<P>(Shape{1, 3});
    EXPECT_THROW(RequireInside(inner), std::out_of_range);
    EXPECT_NO_THROW(RequireInside(a));
}

// While the element count stays, the results go into x's own buffer, so
// addresses of its elements stay valid; otherwise the old buffer comes back
// intact for the caller to keep.
TYPED_TEST(ArrayOps, AssignKeepsOrHandsBackTheBuffer) {
    using P = TypeParam;
    std::mt19937 rng(11);
    xt::xarray<P> a = RandomArray<P>(rng, Shape{3});
    P const* const buffer = a.data();
    xt::xarray<P> const row = RandomArray<P>(rng, Shape{1, 3});
    xt::xarray<P> const before = a;
    EXPECT_TRUE(AddAssign(a, Elements(row)).empty());
    EXPECT_EQ(a.data(), buffer);
    EXPECT_EQ(a.shape(), (Shape{1, 3}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(SameTerms(a.storage()[i], before.storage()[i] + row.storage()[i]));
    }
    xt::xarray<P> const kept = a;
    xt::xarray<P> const column = Column<P>({P(1), P(2)});
    auto old = SubtractAssign(a, Elements(column));
    ASSERT_EQ(old.size(), 3u);
    EXPECT_EQ(old.data(), buffer);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(SameTerms(old[i], kept.storage()[i]));
    EXPECT_EQ(a.shape(), (Shape{2, 3}));
    xt::xarray<P> const empty(Shape{0, 1, 1});
    EXPECT_EQ(MultiplyAssign(a, Elements(empty)).size(), 6u);
    EXPECT_EQ(a.size(), 0u);
}

TYPED_TEST(ArrayOps, SingleConstant) {
    using P = TypeParam;
    using C = typename P::Coef;
    xt::xarray<P> const one_one = Column<P>({P(C(3))});
    EXPECT_EQ(SingleConstant(Elements(one_one)), C(3));
    xt::xarray<P> const zero_d(Shape{});
    EXPECT_EQ(SingleConstant(Elements(zero_d)), C(0));
    xt::xarray<P> const var = {Var<P>(0)};
    xt::xarray<P> const two(Shape{2});
    xt::xarray<P> const none(Shape{0});
    EXPECT_THROW(SingleConstant(Elements(var)), std::bad_cast);
    EXPECT_THROW(SingleConstant(Elements(two)), std::bad_cast);
    EXPECT_THROW(SingleConstant(Elements(none)), std::bad_cast);
}

}  // namespace
}  // namespace libtarro
